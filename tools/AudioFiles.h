// Reading and writing ordinary audio files through libsndfile, as 16-bit frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sndfile.h>

namespace nalodec {

class AtomicOutputFile;

struct AudioClip {
    unsigned channels = 0;
    std::uint32_t sampleRate = 0;
    std::vector<std::int16_t> samples;  // interleaved frames

    std::size_t Frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// Any file libsndfile reads, converted to 16 bits (rounded, clipped); throws ToolError.
AudioClip ReadAudioFile(const std::string& path);

// The same from a file's bytes, such as standard input's; name stands for it in messages.
AudioClip ReadAudioBytes(const std::vector<std::uint8_t>& bytes, const std::string& name);

enum class AudioFormat { Wav, Flac };

// From the path's extension (.wav or .flac, any case); throws ToolError for others.
AudioFormat AudioFormatForPath(const std::string& path);

// 16-bit frames into an output file that is committed by its owner after Close. At most
// plannedFrames are written; WAV output planned longer than a plain WAV file holds is
// written as RF64.
class AudioFileWriter {
public:
    AudioFileWriter(AtomicOutputFile& output, AudioFormat format, unsigned channels, std::uint32_t sampleRate,
                    std::uint64_t plannedFrames);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    void WriteFrames(const std::int16_t* interleaved, std::size_t frames);  // throws ToolError, also beyond the plan
    void Close();                                                           // throws ToolError

private:
    AtomicOutputFile& m_Output;
    SNDFILE* m_File = nullptr;
    std::uint64_t m_FramesLeft = 0;
};

}  // namespace nalodec
