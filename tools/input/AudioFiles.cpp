/*
 * Decodes audio through libsndfile into interleaved 16-bit frames. The constructor settles on a
 * descriptor that can be read at any position, spilling a pipe to a file if need be, and Open then
 * hands libsndfile callbacks that read through it. Read converts chunks of doubles and advances
 * m_Frame, which SkipTo relies on to choose between seeking, reopening and reading ahead.
 * ReadAudioFile runs the same reader to the end and keeps every frame in memory.
 */
#include "tools/input/AudioFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "sound/StreamDescriptor.h"
#include "tools/base/ToolError.h"
#include "tools/input/LoopComments.h"
#include "tools/input/SpillFile.h"
#include "tools/input/StandardInput.h"
#include "tools/platform/Files.h"
#include "tools/platform/WholeTransfers.h"

namespace nalodec {
namespace {

inline constexpr std::uint32_t MAX_SAMPLE_RATE = 100000;
inline constexpr std::size_t CHUNK_FRAMES = 65536;

// Rounds before clipping: 0.5 gives 16384 and -1.0 gives -32768, while 1.0 scales to 32768 and is
// held at 32767.
std::int16_t ToSixteenBits(double normalised) {
    const double scaled = std::nearbyint(normalised * 32768.0);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// How much of a FLAC or Ogg file's head is searched for its comments: far more than they
// take but for large pictures before them.
inline constexpr std::size_t TAG_SEARCH_BYTES = std::size_t{16} << 20;

// The mask leaves the container type alone, so the sample encoding inside it makes no difference.
bool HasLoopComments(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG;
}

// The sampler chunk's first loop, as libsndfile reads it from WAV and AIFF files.
std::optional<std::uint64_t> SamplerLoopStart(SNDFILE* file) {
    // Gives nothing when the file has no instrument data, lists no loops, or marks the first one
    // as SF_LOOP_NONE.
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) != SF_TRUE || instrument.loop_count < 1 ||
        instrument.loops[0].mode == SF_LOOP_NONE)
        return std::nullopt;
    return instrument.loops[0].start;
}

}  // namespace

// libsndfile's virtual file over the descriptor, read at positions of its own, so that
// the file can be opened again from its start whatever it is.
struct AudioReaderIo {
    // self is the AudioReader that Open passes to sf_open_virtual; the reader cannot be copied, so
    // the pointer holds for as long as m_File is open.
    static AudioReader& Of(void* self) { return *static_cast<AudioReader*>(self); }
    static sf_count_t Length(void* self) { return static_cast<sf_count_t>(Of(self).m_FileSize); }
    // Moves only m_FilePosition, as no system file offset is involved. A target before the start
    // is refused and leaves the position as it was.
    static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
        AudioReader& reader = Of(self);
        const sf_count_t base = whence == SEEK_CUR   ? static_cast<sf_count_t>(reader.m_FilePosition)
                                : whence == SEEK_END ? Length(self)
                                                     : 0;
        if (base + offset < 0) return -1;
        reader.m_FilePosition = static_cast<std::uint64_t>(base + offset);
        return base + offset;
    }
    static sf_count_t Read(void* destination, sf_count_t count, void* self) {
        AudioReader& reader = Of(self);
        const long long got = platform::ReadWholeAt(reader.m_Descriptor, destination, static_cast<std::size_t>(count),
                                                    reader.m_FilePosition);
        // libsndfile takes a short count for the end and for a failure alike.
        if (got <= 0) return 0;
        reader.m_FilePosition += static_cast<std::uint64_t>(got);
        return got;
    }
    // The file is opened with SFM_READ, so this only fills the table and reports nothing written.
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* self) { return static_cast<sf_count_t>(Of(self).m_FilePosition); }
};

AudioReader::AudioReader(const std::string& path) : m_Name(path == "-" ? STANDARD_INPUT_NAME : path) {
    // m_Opened owns only a descriptor opened here by path. Standard input and the spill file's
    // descriptor are merely borrowed in m_Descriptor, so the reader does not close them through
    // it.
    if (path == "-") {
        const auto status = platform::StatusOf(platform::STANDARD_INPUT);
        if (status && status->kind == platform::FileKind::Regular) {
            m_Descriptor = platform::STANDARD_INPUT;
        } else {
            // A pipe is read once, to its end, into a file that can be read again.
            m_Spill = std::make_unique<SpillFile>(m_Name, "the input");
            std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
            for (;;) {
                const long long got = platform::ReadSome(platform::STANDARD_INPUT, chunk.data(), chunk.size());
                // A signal that interrupts the read is no failure, so the same read is tried
                // again.
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) throw ToolError(DescribeFileFault(m_Name, "cannot read", errno));
                if (got == 0) break;
                m_Spill->Append(chunk.data(), static_cast<std::size_t>(got));
            }
            m_Descriptor = m_Spill->Descriptor();
        }
    } else {
        // Opened by the platform's call, for its reason when that fails and for names that
        // libsndfile could not open on every system.
        m_Opened.descriptor = platform::OpenForReading(path);
        if (m_Opened.descriptor < 0) throw ToolError(DescribeFileFault(path, "cannot open", errno));
        m_Descriptor = m_Opened.descriptor;
    }
    const auto status = platform::StatusOf(m_Descriptor);
    m_FileSize = m_Spill ? m_Spill->Size() : status ? status->size : 0;
    Open();

    // Needs m_Format, so it comes after Open. Rewind does not repeat it: for these formats Open
    // leaves m_LoopStartFrame alone, and the value found here stays.
    if (HasLoopComments(m_Format)) {
        std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(m_FileSize, TAG_SEARCH_BYTES)));
        const long long got = platform::ReadWholeAt(m_Descriptor, head.data(), head.size(), 0);
        // A failed read counts as zero bytes to search, so trouble with the tags does not by
        // itself reject the file.
        const std::size_t done = got > 0 ? static_cast<std::size_t>(got) : 0;
        m_LoopStartFrame = ReadLoopStartComment(head.data(), done);
    }
}

AudioReader::OwnedDescriptor::~OwnedDescriptor() {
    if (descriptor >= 0) platform::CloseFile(descriptor);
}

// m_File is closed in the body, before the members are destroyed, so the descriptor and the spill
// file outlive libsndfile's use of them.
AudioReader::~AudioReader() { Close(); }

// Starts decoding from the first byte and frame, both for the constructor and for Rewind. m_File
// must be null or closed beforehand, as its old value is overwritten.
void AudioReader::Open() {
    SF_VIRTUAL_IO io{&AudioReaderIo::Length, &AudioReaderIo::Seek, &AudioReaderIo::Read, &AudioReaderIo::Write,
                     &AudioReaderIo::Tell};
    m_FilePosition = 0;
    m_Frame = 0;
    SF_INFO info{};
    m_File = sf_open_virtual(&io, SFM_READ, &info, this);
    if (m_File == nullptr)
        throw ToolError(
            DescribeFileFault(m_Name, std::string("not a readable audio file (") + sf_strerror(nullptr) + ")"));
    // The limits are spelled out in these messages too, so changing a constant means changing its
    // text.
    std::string fault;
    if (info.channels < 1 || info.channels > static_cast<int>(sound::MAX_CHANNELS))
        fault = "has " + std::to_string(info.channels) + " channels; 1 to 6 can be encoded";
    else if (info.samplerate < 1 || static_cast<std::uint32_t>(info.samplerate) > MAX_SAMPLE_RATE)
        fault = "has a sample rate of " + std::to_string(info.samplerate) + " Hz; 1 to 100000 Hz can be encoded";
    if (!fault.empty()) {
        // Thrown from the constructor too, where no destructor closes it.
        Close();
        throw ToolError(DescribeFileFault(m_Name, fault));
    }
    m_Format = info.format;
    m_Channels = static_cast<unsigned>(info.channels);
    m_SampleRate = static_cast<std::uint32_t>(info.samplerate);
    if (!HasLoopComments(m_Format)) m_LoopStartFrame = SamplerLoopStart(m_File);
}

void AudioReader::Close() {
    // Clearing the pointer makes a second call harmless, as when Open fails during a Rewind and
    // the destructor closes again.
    if (m_File != nullptr) sf_close(m_File);
    m_File = nullptr;
}

std::size_t AudioReader::Read(std::int16_t* interleaved, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        // Bounds m_Chunk whatever the caller asks for: 150000 frames are read as 65536, 65536 and
        // 18928, and six channels take at most 3 MiB of doubles.
        const std::size_t wanted = std::min(frames - done, CHUNK_FRAMES);
        m_Chunk.resize(wanted * m_Channels);
        const sf_count_t got = sf_readf_double(m_File, m_Chunk.data(), static_cast<sf_count_t>(wanted));
        // Zero frames can mean the end or a fault, and only sf_error tells them apart. At a plain
        // end, the frames already converted are still returned.
        if (got <= 0) {
            if (sf_error(m_File) != SF_ERR_NO_ERROR)
                throw ToolError(DescribeFileFault(m_Name, std::string("cannot read (") + sf_strerror(m_File) + ")"));
            break;
        }
        const auto count = static_cast<std::size_t>(got) * m_Channels;
        std::transform(m_Chunk.begin(), m_Chunk.begin() + static_cast<std::ptrdiff_t>(count),
                       interleaved + done * m_Channels, ToSixteenBits);
        done += static_cast<std::size_t>(got);
    }
    m_Frame += done;
    return done;
}

void AudioReader::Rewind() {
    // Reopens instead of seeking, so it also works for formats in which libsndfile cannot seek.
    Close();
    Open();
}

void AudioReader::SkipTo(std::uint64_t frame) {
    // Going back starts with a reopen: from frame 5000 to 1000, m_Frame becomes 0 and the seek
    // below goes on to 1000. For frame 0 the reopen is enough.
    if (frame < m_Frame) Rewind();
    if (frame == m_Frame) return;
    if (sf_seek(m_File, static_cast<sf_count_t>(frame), SEEK_SET) == static_cast<sf_count_t>(frame)) {
        m_Frame = frame;
        return;
    }
    // Not every file can seek: read up to the frame instead.
    Rewind();
    std::vector<std::int16_t> skipped(CHUNK_FRAMES * m_Channels);
    while (m_Frame < frame) {
        // For frame 70000 this reads 65536 frames and then 4464, so m_Frame lands exactly on the
        // target.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(frame - m_Frame, CHUNK_FRAMES));
        if (Read(skipped.data(), wanted) < wanted) break;
    }
}

AudioClip ReadAudioFile(const std::string& path) {
    AudioReader reader(path);
    AudioClip clip;
    clip.channels = reader.Channels();
    clip.sampleRate = reader.SampleRate();
    clip.loopStartFrame = reader.LoopStartFrame();
    std::vector<std::int16_t> chunk(CHUNK_FRAMES * clip.channels);
    while (const std::size_t got = reader.Read(chunk.data(), CHUNK_FRAMES))
        clip.samples.insert(clip.samples.end(), chunk.begin(),
                            chunk.begin() + static_cast<std::ptrdiff_t>(got * clip.channels));
    // A clip that is returned therefore holds at least one frame.
    if (clip.samples.empty()) throw ToolError(DescribeFileFault(reader.Name(), "holds no audio frames"));
    return clip;
}

}  // namespace nalodec
