// Writes the demo's piece: a few seconds of synthesised stereo chords as a WAV or FLAC.
#include <iostream>
#include <string>

#include "tools/Synthesis.h"
#include "tools/options/TimeText.h"
#include "tools/base/ToolError.h"
#include "tools/output/AtomicOutputFile.h"
#include "tools/output/AudioFileWriter.h"
#include "tools/output/AudioFormat.h"

int main(int argc, char** argv) {
    const std::string usage = "usage: nalosynth OUT.wav [CHORDS [RATE]]  (defaults: 4 chords of 1 s, 32000 Hz)";
    // The count is tested first, so argv[1] is read only when it was given.
    if (argc < 2 || argc > 4 || std::string(argv[1]) == "--help") {
        (argc < 2 ? std::cerr : std::cout) << usage << "\n";
        return argc < 2 ? 2 : 0;
    }
    try {
        const std::string path = argv[1];
        // A default counts as a parsed value, so the test below fails only for an argument that
        // was given and refused.
        const auto chords = argc > 2 ? nalodec::ParseInteger(argv[2], 1, 3600) : 4;
        const auto rate = argc > 3 ? nalodec::ParseInteger(argv[3], 1000, 100000) : 32000;
        if (!chords || !rate) {
            std::cerr << "nalosynth: CHORDS is 1 to 3600, RATE 1000 to 100000\n";
            return 2;
        }
        const auto samples =
            nalodec::SynthesiseChordPiece(static_cast<std::uint32_t>(*rate), static_cast<unsigned>(*chords));
        // A build helper: each build writes the piece afresh.
        nalodec::AtomicOutputFile output(nalodec::ChooseOutputTarget(path, {}, true));
        // The samples are interleaved left and right, so the frame count is half their number:
        // 256,000 samples are 128,000 frames. The writer is told the total before the first frame.
        nalodec::AudioFileWriter writer(output, nalodec::AudioFormatForPath(path), 2, static_cast<std::uint32_t>(*rate),
                                        samples.size() / 2);
        writer.WriteFrames(samples.data(), samples.size() / 2);
        // The writer is closed before the output is committed, so that the file is complete by
        // then. A ToolError on the way skips Commit and the success line, and ends with 1; bad
        // arguments end with 2.
        writer.Close();
        output.Commit();
        std::cout << path << ": " << *chords << " chords, " << samples.size() / 2 << " frames, stereo, " << *rate
                  << " Hz\n";
    } catch (const nalodec::ToolError& error) {
        std::cerr << "nalosynth: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
