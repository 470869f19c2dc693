/*
 * Makes input that cannot seek readable at any position. OpenSoundInput picks the kind of source;
 * the stream path takes the header, has it probed, works out where the sound data ends and copies
 * up to there. The bytes collect in a vector until the next chunk would pass the budget, then move
 * to a SpillFile for good. The caller owns the reader that comes back.
 */
#include "tools/input/SoundStream.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "sound/StreamDescriptor.h"
#include "tools/base/ToolError.h"
#include "tools/input/FileReader.h"
#include "tools/input/MemoryReader.h"
#include "tools/input/SoundFileProbe.h"
#include "tools/input/SpillFile.h"
#include "tools/input/StandardInput.h"
#include "tools/platform/Files.h"

namespace nalodec {
namespace {

// Up to size bytes, fewer only at the end of the stream; throws ToolError.
std::size_t ReadUpTo(const StreamRead& read, std::uint8_t* buffer, std::size_t size, const std::string& name) {
    std::size_t done = 0;
    // A pipe may hand over less than asked for, so one short read proves nothing; only after this
    // loop does a count below size mean the end of the stream, which the callers rely on.
    while (done < size) {
        const long long got = read(buffer + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw ToolError(DescribeFileFault(name, "cannot read", errno));
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

std::unique_ptr<ByteSource> ReadSoundStream(const StreamRead& read, const std::string& name, std::size_t memoryBudget) {
    std::vector<std::uint8_t> bytes(sound::STREAM_DESCRIPTOR_BYTES);
    // Cut to what arrived, so that the probe sees the true length of a short stream and not 48
    // bytes padded with zeros.
    bytes.resize(ReadUpTo(read, bytes.data(), bytes.size(), name));
    // Not ours, or too short to tell: the probe says why, as it does for a file.
    MemoryReader header(bytes);
    const ProbedStream probed = ProbeSoundFile(header, name);
    const std::uint64_t end = std::uint64_t{probed.decoder.descriptor.dataOffset} + probed.dataBytes;

    constexpr std::size_t CHUNK = std::size_t{1} << 16;
    std::unique_ptr<SpillFile> spill;
    std::uint64_t taken = bytes.size();
    std::vector<std::uint8_t> chunk;
    while (taken < end) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, end - taken));
        // Tested before the vector grows. With the default budget of 67,108,864 bytes, the header
        // and 1,023 full chunks make 67,043,376; another full chunk would make 67,108,912, so it
        // goes to the file.
        if (!spill && bytes.size() + wanted > memoryBudget) {
            spill = std::make_unique<SpillFile>(name, "the stream");
            spill->Append(bytes.data(), bytes.size());
            bytes = {};
        }
        std::size_t got = 0;
        if (spill) {
            chunk.resize(wanted);
            got = ReadUpTo(read, chunk.data(), wanted, name);
            spill->Append(chunk.data(), got);
        } else {
            const std::size_t used = bytes.size();
            bytes.resize(used + wanted);
            got = ReadUpTo(read, bytes.data() + used, wanted, name);
            bytes.resize(used + got);
        }
        taken += got;
        // No error here: a later probe of the returned source finds fewer bytes present than
        // declared, and Truncated() tells.
        if (got < wanted) break;
    }
    if (spill) return spill->Reader();
    return std::make_unique<MemoryReader>(std::move(bytes));
}

std::unique_ptr<ByteSource> ReadSoundStream(int descriptor, const std::string& name) {
    return ReadSoundStream(
        [descriptor](void* buffer, std::size_t size) { return platform::ReadSome(descriptor, buffer, size); }, name);
}

std::unique_ptr<ByteSource> OpenSoundInput(const std::string& path) {
    if (path == "-") return ReadSoundStream(platform::STANDARD_INPUT, STANDARD_INPUT_NAME);
    const std::optional<platform::FileStatus> status = platform::StatusOf(path);
    if (status && status->kind == platform::FileKind::Other) {
        const int descriptor = platform::OpenForReading(path);
        if (descriptor < 0) throw ToolError(DescribeFileFault(path, "cannot open", errno));
        // Closes the descriptor on return and on a throw alike; the returned source holds its own
        // copy of the bytes and does not need it.
        struct Closer {
            int descriptor;
            ~Closer() { platform::CloseFile(descriptor); }
        } closer{descriptor};
        return ReadSoundStream(descriptor, path);
    }
    return std::make_unique<FileReader>(path);
}

}  // namespace nalodec
