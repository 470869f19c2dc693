// Reading ordinary audio files through libsndfile, as 16-bit frames.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sndfile.h>

namespace nalodec {

class SpillFile;

// An audio file read chunk by chunk, converted to 16 bits (rounded, clipped): a named
// file, or "-" for standard input, which is first kept in a temporary file unless it is
// a regular file itself, so that memory stays the same whatever its length. Throws
// ToolError naming the input.
class AudioReader {
public:
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    const std::string& Name() const { return m_Name; }
    unsigned Channels() const { return m_Channels; }
    std::uint32_t SampleRate() const { return m_SampleRate; }
    // The first frame of a loop the file's tags name: a WAV or AIFF file's first sampler
    // loop, or the LOOPSTART comment of a FLAC or Ogg file.
    std::optional<std::uint64_t> LoopStartFrame() const { return m_LoopStartFrame; }

    // Up to frames frames into interleaved (frames * Channels() samples); fewer only at
    // the end, 0 there. Frame counts from headers can be missing or wrong, so the end is
    // where the reading ends.
    std::size_t Read(std::int16_t* interleaved, std::size_t frames);
    // Back to the first frame.
    void Rewind();
    // To frame, or the end when there are fewer.
    void SkipTo(std::uint64_t frame);

private:
    void Open();
    void Close();

    // Closes a file the reader opened itself, also when the constructor throws.
    struct OwnedDescriptor {
        int descriptor = -1;
        OwnedDescriptor() = default;
        OwnedDescriptor(const OwnedDescriptor&) = delete;
        OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
        ~OwnedDescriptor();
    };

    std::string m_Name;
    std::unique_ptr<SpillFile> m_Spill;
    OwnedDescriptor m_Opened;
    int m_Descriptor = -1;
    std::uint64_t m_FileSize = 0;
    std::uint64_t m_FilePosition = 0;  // libsndfile's, in the file
    SNDFILE* m_File = nullptr;
    int m_Format = 0;
    unsigned m_Channels = 0;
    std::uint32_t m_SampleRate = 0;
    std::optional<std::uint64_t> m_LoopStartFrame;
    std::uint64_t m_Frame = 0;  // the next frame Read gives
    std::vector<double> m_Chunk;

    friend struct AudioReaderIo;
};

struct AudioClip {
    unsigned channels = 0;
    std::uint32_t sampleRate = 0;
    std::vector<std::int16_t> samples;  // interleaved frames
    std::optional<std::uint64_t> loopStartFrame;

    std::size_t Frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// A whole file at once, for files known to be short.
AudioClip ReadAudioFile(const std::string& path);

}  // namespace nalodec
