/*
 * Works out where each input's output goes, by filling in an -o template or by putting a new
 * extension on the input's name. PartsOf splits the input path, Expand puts the parts into the
 * template, and OutputPathFor joins the result to a directory where one applies.
 * CheckOutputTemplate runs the same expansion with dummy parts, so a bad field can be reported
 * without any input.
 */
#include "tools/output/OutputNames.h"

#include <filesystem>

#include "tools/base/UsageError.h"
#include "tools/platform/Utf8Paths.h"

namespace nalodec {
namespace {

namespace fs = std::filesystem;

struct NameParts {
    std::string dir;
    std::string name;
    std::string ext;
};

// The path "music/a.b.wav" gives "music", "a.b" and "wav".
NameParts PartsOf(const std::string& path) {
    const fs::path input = platform::PathFromUtf8(path);
    std::string dir = platform::Utf8FromPath(input.parent_path());
    std::string ext = platform::Utf8FromPath(input.extension());
    if (!ext.empty()) ext.erase(0, 1);
    // With an empty directory, "{dir}/x" would become "/x", a path at the root; "." keeps it
    // relative.
    return {dir.empty() ? "." : dir, platform::Utf8FromPath(input.stem()), ext};
}

// Each field's value, or nothing for a name that is not a field.
std::optional<std::string> FieldValue(const std::string& field, const NameParts& parts) {
    if (field == "dir") return parts.dir;
    if (field == "name") return parts.name;
    if (field == "ext") return parts.ext;
    return std::nullopt;
}

// The template with its fields filled in; nothing when a field is unknown or unclosed.
std::optional<std::string> Expand(const std::string& text, const NameParts& parts) {
    std::string expanded;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t open = text.find('{', at);
        // Copies the literal text before the next brace, or all the rest when there is none. A
        // closing brace outside a field is ordinary text.
        expanded += text.substr(at, open == std::string::npos ? std::string::npos : open - at);
        if (open == std::string::npos) break;
        const std::size_t close = text.find('}', open);
        if (close == std::string::npos) return std::nullopt;
        const auto value = FieldValue(text.substr(open + 1, close - open - 1), parts);
        if (!value) return std::nullopt;
        expanded += *value;
        at = close + 1;
    }
    return expanded;
}

}  // namespace

bool IsOutputTemplate(const std::string& output) { return output.find('{') != std::string::npos; }

void CheckOutputTemplate(const std::string& output, const char* command) {
    // Only success or failure matters here, so the values are arbitrary.
    if (!Expand(output, {"d", "n", "e"}))
        throw UsageError(command, "-o '" + output + "' has a field other than {dir}, {name} and {ext}");
}

std::string OutputPathFor(const InputFile& input, const OutputNaming& naming) {
    const NameParts parts = PartsOf(input.path);
    fs::path path;
    fs::path directory;
    if (naming.output) {
        // A name that does not expand is taken literally, braces included.
        path = platform::PathFromUtf8(Expand(*naming.output, parts).value_or(*naming.output));
        if (naming.directory) directory = platform::PathFromUtf8(*naming.directory);
    } else {
        path = platform::PathFromUtf8(parts.name + naming.extension);
        // The subdirectory is kept under the output directory, so files of the same name from
        // different subdirectories stay apart.
        directory = naming.directory
                        ? platform::PathFromUtf8(*naming.directory) / platform::PathFromUtf8(input.subdirectory)
                        : platform::PathFromUtf8(input.path).parent_path();
    }
    // An absolute path ignores the output directory. An empty directory leaves the path relative
    // to the working directory.
    if (path.is_absolute() || directory.empty()) return platform::Utf8FromPath(path);
    return platform::Utf8FromPath(directory / path);
}

}  // namespace nalodec
