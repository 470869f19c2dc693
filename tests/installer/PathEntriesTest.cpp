#include "installer/PathEntries.h"

#include <gtest/gtest.h>

#include <string>

namespace nalo::installer {
namespace {

const std::wstring kOurs = L"C:\\Program Files\\nalocodec\\x64";

// A PATH as long as machines with many tools have: `folders` entries of 40 characters or more.
std::wstring LongPath(int folders) {
    std::wstring path = L"%SystemRoot%\\system32;%SystemRoot%";
    for (int i = 0; i < folders; ++i) path += L";C:\\Program Files\\Some Vendor Tool " + std::to_wstring(i) + L"\\bin";
    return path;
}

struct PathCase {
    const char* name;
    std::wstring before;
    std::wstring folder;      // what install.cmd passes
    std::wstring added;       // PATH after add
    std::wstring removed;     // PATH after remove, from `added`
    std::wstring removedNow;  // PATH after remove, from `before`
};

class PathEditTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathEditTest, AddsOnceAndRemovesOnlyOurs) {
    const PathCase& c = GetParam();
    const PathEdit added = AddFolderToPath(c.before, c.folder, SameFolderNameAscii);
    EXPECT_EQ(added.path, c.added);
    EXPECT_EQ(added.changed, c.added != c.before);
    // A second install adds nothing.
    const PathEdit again = AddFolderToPath(added.path, c.folder, SameFolderNameAscii);
    EXPECT_EQ(again.path, c.added);
    EXPECT_FALSE(again.changed);
    const PathEdit removed = RemoveFolderFromPath(added.path, c.folder, SameFolderNameAscii);
    EXPECT_EQ(removed.path, c.removed);
    EXPECT_EQ(removed.changed, c.removed != c.added);
    const PathEdit removedNow = RemoveFolderFromPath(c.before, c.folder, SameFolderNameAscii);
    EXPECT_EQ(removedNow.path, c.removedNow);
    EXPECT_EQ(removedNow.changed, c.removedNow != c.before);
}

const std::wstring kLong1024 = LongPath(30);
const std::wstring kLong2048 = LongPath(60);

INSTANTIATE_TEST_SUITE_P(
    Cases, PathEditTest,
    ::testing::Values(
        PathCase{"empty", L"", kOurs, kOurs, L"", L""},
        PathCase{"plain", L"C:\\Windows;C:\\Tools", kOurs, L"C:\\Windows;C:\\Tools;" + kOurs, L"C:\\Windows;C:\\Tools",
                 L"C:\\Windows;C:\\Tools"},
        // Already there (another case, a trailing backslash, in quotes): install adds nothing,
        // uninstall takes that entry out all the same.
        PathCase{"other_case", L"C:\\A;c:\\program files\\NALOCODEC\\X64", kOurs,
                 L"C:\\A;c:\\program files\\NALOCODEC\\X64", L"C:\\A", L"C:\\A"},
        PathCase{"trailing_backslash", L"C:\\A;" + kOurs + L"\\;C:\\B", kOurs, L"C:\\A;" + kOurs + L"\\;C:\\B",
                 L"C:\\A;C:\\B", L"C:\\A;C:\\B"},
        PathCase{"argument_with_backslash", L"C:\\A", kOurs + L"\\", L"C:\\A;" + kOurs, L"C:\\A", L"C:\\A"},
        PathCase{"quoted", L"\"" + kOurs + L"\";C:\\A", kOurs, L"\"" + kOurs + L"\";C:\\A", L"C:\\A", L"C:\\A"},
        PathCase{"first", kOurs + L";C:\\A;C:\\B", kOurs, kOurs + L";C:\\A;C:\\B", L"C:\\A;C:\\B", L"C:\\A;C:\\B"},
        PathCase{"middle", L"C:\\A;" + kOurs + L";C:\\B", kOurs, L"C:\\A;" + kOurs + L";C:\\B", L"C:\\A;C:\\B",
                 L"C:\\A;C:\\B"},
        PathCase{"only_ours", kOurs, kOurs, kOurs, L"", L""},
        PathCase{"duplicates", kOurs + L";C:\\A;" + kOurs + L"\\;C:\\B;" + kOurs, kOurs,
                 kOurs + L";C:\\A;" + kOurs + L"\\;C:\\B;" + kOurs, L"C:\\A;C:\\B", L"C:\\A;C:\\B"},
        // The x86 folder beside ours and a longer name that starts with ours are other folders.
        PathCase{"neighbours", L"C:\\Program Files\\nalocodec\\x86;" + kOurs + L"-old;" + kOurs + L"\\bin", kOurs,
                 L"C:\\Program Files\\nalocodec\\x86;" + kOurs + L"-old;" + kOurs + L"\\bin;" + kOurs,
                 L"C:\\Program Files\\nalocodec\\x86;" + kOurs + L"-old;" + kOurs + L"\\bin",
                 L"C:\\Program Files\\nalocodec\\x86;" + kOurs + L"-old;" + kOurs + L"\\bin"},
        // Empty entries and a final ';' stay as they are, before and after ours.
        PathCase{"empty_entries", L";C:\\A;;C:\\B;", kOurs, L";C:\\A;;C:\\B;;" + kOurs, L";C:\\A;;C:\\B;",
                 L";C:\\A;;C:\\B;"},
        PathCase{"empty_entries_around_ours", L"C:\\A;;" + kOurs + L";;C:\\B", kOurs, L"C:\\A;;" + kOurs + L";;C:\\B",
                 L"C:\\A;;;C:\\B", L"C:\\A;;;C:\\B"},
        PathCase{"lone_separator", L";", kOurs, L";;" + kOurs, L";", L";"},
        // Spaces, variables and an entry in quotes holding ';' are kept byte for byte.
        PathCase{"spaces_and_quotes", L" C:\\With Space ;%SystemRoot%;\"C:\\a;b\"", kOurs,
                 L" C:\\With Space ;%SystemRoot%;\"C:\\a;b\";" + kOurs, L" C:\\With Space ;%SystemRoot%;\"C:\\a;b\"",
                 L" C:\\With Space ;%SystemRoot%;\"C:\\a;b\""},
        // A folder whose name holds ';' goes in quotes, so that cmd reads it as one entry.
        PathCase{"folder_with_separator", L"C:\\A", L"C:\\Odd; Name\\x64", L"C:\\A;\"C:\\Odd; Name\\x64\"", L"C:\\A",
                 L"C:\\A"},
        PathCase{"folder_with_symbols", L"C:\\A", L"C:\\Nalo & Co (x86) sure!\\x64",
                 L"C:\\A;C:\\Nalo & Co (x86) sure!\\x64", L"C:\\A", L"C:\\A"},
        PathCase{"longer_than_1024", kLong1024, kOurs, kLong1024 + L";" + kOurs, kLong1024, kLong1024},
        PathCase{"longer_than_2048", kLong2048, kOurs, kLong2048 + L";" + kOurs, kLong2048, kLong2048},
        PathCase{"long_with_ours_inside", kLong1024 + L";" + kOurs + L";" + kLong2048, kOurs,
                 kLong1024 + L";" + kOurs + L";" + kLong2048, kLong1024 + L";" + kLong2048,
                 kLong1024 + L";" + kLong2048}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(PathEditTest, LongPathsAreAsLongAsTheirNamesSay) {
    EXPECT_GT(kLong1024.size(), 1024u);
    EXPECT_LT(kLong1024.size(), 2048u);
    EXPECT_GT(kLong2048.size(), 2048u);
}

struct SameNameCase {
    std::wstring entry;
    bool names;
};

class NamesFolderTest : public ::testing::TestWithParam<SameNameCase> {};

// Which entries count as our folder: only its name, in any ASCII case, quoted or with
// trailing backslashes; never an empty entry.
TEST_P(NamesFolderTest, ComparesTheFolderAlone) {
    EXPECT_EQ(NamesFolder(GetParam().entry, L"C:\\Tools\\x64", SameFolderNameAscii), GetParam().names)
        << std::string(GetParam().entry.begin(), GetParam().entry.end());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, NamesFolderTest,
    ::testing::Values(SameNameCase{L"C:\\Tools\\x64", true}, SameNameCase{L"c:\\TOOLS\\X64", true},
                      SameNameCase{L"C:\\Tools\\x64\\", true}, SameNameCase{L"C:\\Tools\\x64\\\\", true},
                      SameNameCase{L"\"C:\\Tools\\x64\"", true}, SameNameCase{L"\"C:\\Tools\\x64\\\"", true},
                      SameNameCase{L"C:\\Tools\\x6", false}, SameNameCase{L"C:\\Tools\\x64 ", false},
                      SameNameCase{L"C:\\Tools\\x86", false}, SameNameCase{L"C:\\Tools", false},
                      SameNameCase{L"", false}, SameNameCase{L"\"\"", false}));

}  // namespace
}  // namespace nalo::installer
