#include "tests/tools/ScratchDirectory.h"

#include <stdlib.h>

#include <fstream>

namespace tooltest {

void ScratchDirectory::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nalodec-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = pattern;
}

void ScratchDirectory::TearDown() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Root, ignored);
}

void ScratchDirectory::WriteFile(const std::string& name, std::span<const std::uint8_t> bytes) const {
    std::ofstream file(PathOf(name), std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << name;
}

void ScratchDirectory::WriteText(const std::string& name, const std::string& text) const {
    std::ofstream file(PathOf(name), std::ios::binary);
    file << text;
    ASSERT_TRUE(file.good()) << name;
}

std::set<std::string> ScratchDirectory::Entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_Root)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace tooltest
