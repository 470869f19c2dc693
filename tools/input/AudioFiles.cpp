#include "tools/input/AudioFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "sound/StreamDescriptor.h"
#include "tools/base/ToolError.h"
#include "tools/input/FileReader.h"
#include "tools/input/LoopComments.h"
#include "tools/platform/Files.h"

namespace nalodec {
namespace {

inline constexpr std::uint32_t MAX_SAMPLE_RATE = 100000;

std::int16_t ToSixteenBits(double normalised) {
    const double scaled = std::nearbyint(normalised * 32768.0);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// How much of a FLAC or Ogg file's head is searched for its comments: far more than they
// take but for large pictures before them.
inline constexpr std::size_t TAG_SEARCH_BYTES = std::size_t{16} << 20;

bool HasLoopComments(const SF_INFO& info) {
    const int major = info.format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG;
}

// The sampler chunk's first loop, as libsndfile reads it from WAV and AIFF files.
std::optional<std::uint64_t> SamplerLoopStart(SNDFILE* file) {
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) != SF_TRUE || instrument.loop_count < 1 ||
        instrument.loops[0].mode == SF_LOOP_NONE)
        return std::nullopt;
    return instrument.loops[0].start;
}

// The frames of an opened file, which this closes; path names it in messages.
AudioClip ReadOpenedAudio(SNDFILE* file, const SF_INFO& info, const std::string& path) {
    struct Closer {
        SNDFILE* file;
        ~Closer() { sf_close(file); }
    } closer{file};

    if (info.channels < 1 || info.channels > static_cast<int>(sound::MAX_CHANNELS))
        throw ToolError(
            DescribeFileFault(path, "has " + std::to_string(info.channels) + " channels; 1 to 6 can be encoded"));
    if (info.samplerate < 1 || static_cast<std::uint32_t>(info.samplerate) > MAX_SAMPLE_RATE)
        throw ToolError(DescribeFileFault(
            path, "has a sample rate of " + std::to_string(info.samplerate) + " Hz; 1 to 100000 Hz can be encoded"));

    AudioClip clip;
    clip.channels = static_cast<unsigned>(info.channels);
    clip.sampleRate = static_cast<std::uint32_t>(info.samplerate);
    clip.loopStartFrame = SamplerLoopStart(file);

    // Frame counts from headers can be missing or wrong; read in chunks until the end.
    constexpr sf_count_t CHUNK_FRAMES = 65536;
    std::vector<double> chunk(static_cast<std::size_t>(CHUNK_FRAMES) * clip.channels);
    for (;;) {
        const sf_count_t got = sf_readf_double(file, chunk.data(), CHUNK_FRAMES);
        if (got <= 0) break;
        const auto count = static_cast<std::size_t>(got) * clip.channels;
        for (std::size_t i = 0; i < count; ++i) clip.samples.push_back(ToSixteenBits(chunk[i]));
    }
    if (sf_error(file) != SF_ERR_NO_ERROR)
        throw ToolError(DescribeFileFault(path, std::string("cannot read (") + sf_strerror(file) + ")"));
    if (clip.samples.empty()) throw ToolError(DescribeFileFault(path, "holds no audio frames"));
    return clip;
}

// libsndfile's virtual file over bytes in memory.
struct MemoryFile {
    const std::vector<std::uint8_t>& bytes;
    sf_count_t position = 0;

    static sf_count_t Length(void* self) {
        return static_cast<sf_count_t>(static_cast<MemoryFile*>(self)->bytes.size());
    }
    static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
        auto* file = static_cast<MemoryFile*>(self);
        const sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? Length(self) : 0;
        if (base + offset < 0 || base + offset > Length(self)) return -1;
        return file->position = base + offset;
    }
    static sf_count_t Read(void* destination, sf_count_t count, void* self) {
        auto* file = static_cast<MemoryFile*>(self);
        const sf_count_t got = std::min(count, Length(self) - file->position);
        std::copy_n(file->bytes.begin() + file->position, got, static_cast<std::uint8_t*>(destination));
        file->position += got;
        return got;
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* self) { return static_cast<MemoryFile*>(self)->position; }
};

}  // namespace

AudioClip ReadAudioFile(const std::string& path) {
    // Opened by the platform's call, for its reason when that fails and for names that
    // libsndfile could not open on every system.
    const int descriptor = platform::OpenForReading(path);
    if (descriptor < 0) throw ToolError(DescribeFileFault(path, "cannot open", errno));
    struct DescriptorCloser {
        int descriptor;
        ~DescriptorCloser() { platform::CloseFile(descriptor); }
    } descriptorCloser{descriptor};

    SF_INFO info{};
    SNDFILE* file = sf_open_fd(descriptor, SFM_READ, &info, SF_FALSE);
    if (file == nullptr)
        throw ToolError(
            DescribeFileFault(path, std::string("not a readable audio file (") + sf_strerror(nullptr) + ")"));
    AudioClip clip = ReadOpenedAudio(file, info, path);
    if (HasLoopComments(info)) {
        FileReader reader(path);
        std::vector<std::uint8_t> head(
            static_cast<std::size_t>(std::min<std::uint64_t>(reader.Size(), TAG_SEARCH_BYTES)));
        if (!engine::Failed(reader.SyncRead(0, static_cast<std::int32_t>(head.size()), head.data())))
            clip.loopStartFrame = ReadLoopStartComment(head.data(), head.size());
    }
    return clip;
}

AudioClip ReadAudioBytes(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write, &MemoryFile::Tell};
    MemoryFile memory{bytes};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (file == nullptr)
        throw ToolError(
            DescribeFileFault(name, std::string("not a readable audio file (") + sf_strerror(nullptr) + ")"));
    AudioClip clip = ReadOpenedAudio(file, info, name);
    if (HasLoopComments(info))
        clip.loopStartFrame = ReadLoopStartComment(bytes.data(), std::min(bytes.size(), TAG_SEARCH_BYTES));
    return clip;
}

}  // namespace nalodec
