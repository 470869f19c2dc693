// Writes the made part of the fuzz targets' seed corpus: small files of both kinds and both
// codecs. The other files in fuzz/corpus are inputs the fuzzers found that reach further.
//   make_seed_corpus <folder>
#include <cstdio>
#include <string>

#include "fixtures/SoundFixtures.h"

namespace {

struct Seed {
    const char* name;
    fixtures::HeaderParams params;
};

const Seed SEEDS[] = {
    {"sewave-stereo-adpcm.sew", {.channels = 2, .samplesPerBlock = 28, .blockCount = 8, .loopStart = 2}},
    {"bgmstream-mono-adpcm.bgm",
     {.kind = fixtures::HeaderKind::BgmStream, .channels = 1, .samplesPerBlock = 16, .blockCount = 24}},
    {"bgmstream-six-adpcm.bgm",
     {.kind = fixtures::HeaderKind::BgmStream, .channels = 6, .samplesPerBlock = 2, .blockCount = 20, .loopStart = 19}},
    {"sewave-mono-long-blocks.sew", {.channels = 1, .samplesPerBlock = 254, .sampleRate = 44100, .blockCount = 2}},
    {"sewave-stereo-pcm.sew",
     {.codec = sound::CODEC_PCM16, .channels = 2, .samplesPerBlock = 1, .blockCount = 50, .loopStart = 10}},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seed_corpus <folder>\n");
        return 2;
    }
    std::uint32_t seed = 1;
    for (const Seed& s : SEEDS) {
        const std::string path = std::string(argv[1]) + "/" + s.name;
        if (!fixtures::WriteBytes(path, fixtures::MakeRandomFile(s.params, seed++))) {
            std::fprintf(stderr, "make_seed_corpus: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
