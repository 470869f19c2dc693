/*
 * Gives each test a directory of its own under the system's temporary path. SetUp makes it and
 * sets m_Root, the write helpers and Entries work beneath that path, and TearDown removes the
 * whole tree.
 */
#include "tests/tools/ScratchDirectory.h"

#include <fstream>
#include <random>

namespace tooltest {

void ScratchDirectory::SetUp() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() / ("nalodec-test-" + std::to_string(random()));
        // False means the name is already taken, so another number is drawn; m_Root is thus only
        // ever a directory made here.
        if (std::filesystem::create_directory(candidate)) {
            m_Root = candidate;
            return;
        }
    }
    FAIL() << "no scratch directory could be made";
}

void ScratchDirectory::TearDown() {
    // Taking the error code keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(m_Root, ignored);
}

void ScratchDirectory::WriteFile(const std::string& name, std::span<const std::uint8_t> bytes) const {
    std::ofstream file(m_Root / name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << name;
}

void ScratchDirectory::WriteText(const std::string& name, const std::string& text) const {
    std::ofstream file(m_Root / name, std::ios::binary);
    file << text;
    ASSERT_TRUE(file.good()) << name;
}

std::set<std::string> ScratchDirectory::Entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_Root))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace tooltest
