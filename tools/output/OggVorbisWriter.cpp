/*
 * Encodes 16-bit interleaved frames to Ogg Vorbis and writes the finished pages to a byte sink.
 * The constructor sets up the encoder and writes the three header packets; Write converts samples
 * to floats in small batches and hands them to libvorbis. After each batch Drain moves finished
 * blocks through bitrate management into packets, and WritePages moves packets into pages. Finish
 * marks the end of the stream and must follow the last Write, since it forces out what is still
 * held back.
 */
#include "tools/output/OggVorbisWriter.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <array>

#include "tools/base/ToolError.h"

namespace nalodec {
namespace {

// A fixed stream serial number, so that the same input gives the same file.
constexpr int STREAM_SERIAL = 0x6E616C6F;
constexpr std::size_t FRAMES_PER_ANALYSIS = 4096;

// Vorbis orders six channels front left, centre, front right, rear left, rear right, LFE;
// WAV orders them front left, front right, centre, LFE, rear left, rear right. Other
// counts keep their order.
constexpr std::array<unsigned, 6> VORBIS_FROM_WAV_SIX = {0, 2, 1, 4, 5, 3};

// With six channels, Vorbis channel 1 (centre) reads WAV channel 2.
unsigned SourceChannel(unsigned channels, unsigned vorbisChannel) {
    return channels == 6 ? VORBIS_FROM_WAV_SIX[vorbisChannel] : vorbisChannel;
}

}  // namespace

// The libvorbis and libogg state behind the writer. The two flags record how far setup got, so
// that when the writer's constructor throws midway, the destructor clears only what was
// initialised.
struct OggVorbisWriter::Encoder {
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};
    bool dspReady = false;
    bool streamReady = false;

    Encoder() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    // Clears in reverse order of setup: the block depends on the dsp state, and that on info,
    // which therefore goes last.
    ~Encoder() {
        if (streamReady) ogg_stream_clear(&stream);
        if (dspReady) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
};

OggVorbisWriter::OggVorbisWriter(ByteSink& output, unsigned channels, std::uint32_t sampleRate, double quality,
                                 const std::vector<std::string>& comments)
    : m_Output(output), m_Channels(channels), m_Encoder(std::make_unique<Encoder>()) {
    Encoder& e = *m_Encoder;
    // The range is checked before libvorbis is asked. It counts quality in tenths of this scale,
    // so 5 is passed as 0.5.
    if (quality < MIN_OGG_QUALITY || quality > MAX_OGG_QUALITY ||
        vorbis_encode_init_vbr(&e.info, static_cast<long>(channels), static_cast<long>(sampleRate),
                               static_cast<float>(quality / 10)) != 0)
        throw ToolError(DescribeFileFault(output.Name(), "Ogg Vorbis cannot hold " + std::to_string(channels) +
                                                             " channels at " + std::to_string(sampleRate) + " Hz"));
    for (const std::string& text : comments) vorbis_comment_add(&e.comment, text.c_str());
    if (vorbis_analysis_init(&e.dsp, &e.info) != 0)
        throw ToolError(DescribeFileFault(output.Name(), "cannot start the Vorbis encoder"));
    vorbis_block_init(&e.dsp, &e.block);
    e.dspReady = true;
    ogg_stream_init(&e.stream, STREAM_SERIAL);
    e.streamReady = true;

    ogg_packet identification;
    ogg_packet commentHeader;
    ogg_packet codebooks;
    // The packets point into memory that libvorbis owns; ogg_stream_packetin copies them, so they
    // need not outlive this constructor.
    vorbis_analysis_headerout(&e.dsp, &e.comment, &identification, &commentHeader, &codebooks);
    ogg_stream_packetin(&e.stream, &identification);
    ogg_stream_packetin(&e.stream, &commentHeader);
    ogg_stream_packetin(&e.stream, &codebooks);
    WritePages(true);  // the headers on pages of their own, before any audio
}

OggVorbisWriter::~OggVorbisWriter() = default;

void OggVorbisWriter::WritePages(bool flush) {
    ogg_page page;
    // A flush forces out a page even when it is part full; pageout waits until enough has
    // gathered. The page points into the stream's own buffers, so it is written before the next
    // call.
    while (flush ? ogg_stream_flush(&m_Encoder->stream, &page) : ogg_stream_pageout(&m_Encoder->stream, &page)) {
        m_Output.WriteAll(page.header, static_cast<std::size_t>(page.header_len));
        m_Output.WriteAll(page.body, static_cast<std::size_t>(page.body_len));
    }
}

void OggVorbisWriter::Drain() {
    Encoder& e = *m_Encoder;
    // One batch may complete no block or several, so this runs until libvorbis wants more samples.
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
        vorbis_analysis(&e.block, nullptr);
        vorbis_bitrate_addblock(&e.block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&e.dsp, &packet) == 1) {
            ogg_stream_packetin(&e.stream, &packet);
            WritePages(false);
        }
    }
}

void OggVorbisWriter::Write(std::span<const std::uint8_t> frames) {
    // Two bytes for each channel's sample; the input must hold whole frames, as the division below
    // rounds down.
    const std::size_t bytesPerFrame = 2 * std::size_t{m_Channels};
    const std::uint8_t* bytes = frames.data();
    for (std::size_t left = frames.size() / bytesPerFrame; left > 0;) {
        const std::size_t count = std::min(left, FRAMES_PER_ANALYSIS);
        float** planes = vorbis_analysis_buffer(&m_Encoder->dsp, static_cast<int>(count));
        for (unsigned channel = 0; channel < m_Channels; ++channel) {
            const std::uint8_t* sample = bytes + 2 * SourceChannel(m_Channels, channel);
            // Steps over the other channels' samples. The bytes 00 80 form 0x8000, which is -32768
            // as signed 16 bits and becomes -1.0.
            for (std::size_t i = 0; i < count; ++i, sample += bytesPerFrame)
                planes[channel][i] =
                    static_cast<float>(static_cast<std::int16_t>(sample[0] | sample[1] << 8)) / 32768.0f;
        }
        // The count is never zero here, as zero would tell libvorbis that the stream has ended.
        vorbis_analysis_wrote(&m_Encoder->dsp, static_cast<int>(count));
        Drain();
        bytes += count * bytesPerFrame;
        left -= count;
    }
}

// The frame count is not needed: libvorbis has counted the samples it was given.
void OggVorbisWriter::Finish(std::uint64_t) {
    vorbis_analysis_wrote(&m_Encoder->dsp, 0);  // the end of the stream
    Drain();
    WritePages(true);
}

}  // namespace nalodec
