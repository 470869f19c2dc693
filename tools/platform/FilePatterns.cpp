#include "tools/platform/FilePatterns.h"

#include "tools/platform/Files.h"

namespace nalodec::platform {
namespace {

// The length of the UTF-8 character that starts with byte; 1 for a stray byte.
std::size_t CharacterBytes(unsigned char byte) {
    if (byte >= 0xF0) return 4;
    if (byte >= 0xE0) return 3;
    if (byte >= 0xC0) return 2;
    return 1;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool HasWildcard(const std::string& path) {
    const std::size_t slash = path.find_last_of(PATH_SEPARATORS);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.find_first_of("*?", start) != std::string::npos;
}

bool MatchesWildcard(const std::string& name, const std::string& pattern) {
    // Iterative matching with one point to go back to: the last star, and where in name
    // its run would end next. Linear in practice, never exponential.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starAt = std::string::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
            continue;
        }
        const std::size_t length = CharacterBytes(static_cast<unsigned char>(name[n]));
        if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += length;
            continue;
        }
        if (p < pattern.size() && name.compare(n, length, pattern, p, length) == 0) {
            p += length;
            n += length;
            continue;
        }
        if (p < pattern.size() && length == 1 && LowerAscii(name[n]) == LowerAscii(pattern[p])) {
            ++p;
            ++n;
            continue;
        }
        if (starAt == std::string::npos) return false;
        // The star takes one more character.
        p = starAt + 1;
        resumeAt += CharacterBytes(static_cast<unsigned char>(name[resumeAt]));
        n = resumeAt;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace nalodec::platform
