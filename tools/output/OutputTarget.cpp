/*
 * Decides which file an output name really means and refuses the ones that must not be written.
 * The name is checked as text first, then its links are followed, and the file found there is
 * compared with the inputs. The result carries what the later write needs: the resolved path,
 * whether replacing is allowed and the old permission bits.
 */
#include "tools/output/OutputTarget.h"

#include <cerrno>

#include "tools/base/ToolError.h"
#include "tools/platform/Files.h"

namespace nalodec {
namespace {

// As many links as the kernel itself follows before it gives ELOOP.
constexpr int MAX_LINK_HOPS = 40;

// The path with every symbolic link at its end followed, also one that names nothing
// yet: writing through it creates the file the link names.
std::string FollowLinks(const std::string& shownPath) {
    std::string path = shownPath;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        std::optional<std::string> next = platform::FollowLink(path);
        // An empty result means the end of the chain only when errno is 0; otherwise following the
        // link failed.
        if (!next && errno != 0) throw ToolError(DescribeFileFault(shownPath, "cannot follow the link", errno));
        if (!next) return path;
        path = std::move(*next);
    }
    throw ToolError(DescribeFileFault(shownPath, "cannot follow the link", ELOOP));
}

}  // namespace

OutputTarget ChooseOutputTarget(const std::string& output, std::span<const std::string> inputs, bool overwrite) {
    const auto slash = output.find_last_of(platform::PATH_SEPARATORS);
    const std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
    // "out/" leaves an empty last part, so it is refused even when nothing exists there.
    if (base.empty() || base == "." || base == "..") throw ToolError(DescribeFileFault(output, "not a file name"));

    OutputTarget target;
    target.shownPath = output;
    target.path = FollowLinks(output);
    target.mayReplace = overwrite;

    const std::optional<platform::FileStatus> existing = platform::StatusOf(target.path);
    // Nothing is there yet, so exists stays false and there is no mode to keep.
    if (!existing) return target;
    if (existing->kind == platform::FileKind::Directory) throw ToolError(DescribeFileFault(output, "is a directory"));
    // Comes before the overwrite test, so -y cannot make an input its own output. An input without
    // a status cannot match and is passed over.
    for (const std::string& input : inputs) {
        const std::optional<platform::FileStatus> read = platform::StatusOf(input);
        if (read && read->identity == existing->identity)
            throw ToolError(DescribeFileFault(output, "is the input file " + input + "; give another output"));
    }
    if (existing->kind != platform::FileKind::Regular)
        throw ToolError(DescribeFileFault(output, "not a regular file; give another output"));
    if (!overwrite) throw ToolError(DescribeFileFault(output, "already exists; give -y to replace it"));
    target.exists = true;
    // Keeps the read, write and execute bits and drops the set-id and sticky bits.
    target.existingMode = existing->permissions & 0777;
    return target;
}

}  // namespace nalodec
