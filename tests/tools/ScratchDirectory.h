// A fresh directory per test, removed afterwards, for the files a test writes and the
// check that a failed run leaves nothing behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>

namespace tooltest {

class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string PathOf(const std::string& name) const { return (m_Root / name).string(); }
    void WriteFile(const std::string& name, std::span<const std::uint8_t> bytes) const;
    void WriteText(const std::string& name, const std::string& text) const;
    std::set<std::string> Entries() const;  // names in the directory, hidden ones included

    std::filesystem::path m_Root;
};

}  // namespace tooltest
