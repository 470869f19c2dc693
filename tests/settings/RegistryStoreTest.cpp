// The store against the registry of the test prefix: HKCU "Software\NaloCodec\Decoder".
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/RegistrySettingsBackend.h"
#include "settings/SettingsStore.h"
#include "tests/settings/StoredValueCases.h"

namespace {

using settings_test::READ_DEFAULT;
using settings_test::StoredValueCase;
using settings_test::Text;

// The tests call the settings functions and look at the result with raw registry calls, or plant
// raw values and read them through the settings functions, so that a fault shared by reader and
// writer cannot hide. The fixture selects the default backend and removes the settings tree before
// and after each test. Tests can thus rely on starting without a key, and the helpers open and
// close their own handles.
bool KeyExists(const char* path) {
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

struct RawValue {
    DWORD type = 0;
    std::vector<std::uint8_t> bytes;
};

// The value as the registry holds it; type 0 when it is missing.
RawValue QueryRaw(const char* name) {
    RawValue raw;
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, settings::SETTINGS_KEY_PATH, &key) != ERROR_SUCCESS) return raw;
    std::uint8_t buffer[1024];
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(key, name, nullptr, &raw.type, buffer, &size) == ERROR_SUCCESS) {
        raw.bytes.assign(buffer, buffer + size);
    } else {
        // The query can fill in the type and still fail, for instance when the data exceeds the
        // buffer; resetting it keeps 0 as the one sign of no value.
        raw.type = 0;
    }
    RegCloseKey(key);
    return raw;
}

// Returns void because ASSERT_EQ needs that. RegCreateKeyA also makes the missing keys along the
// path.
void PutRaw(const char* path, const char* name, DWORD type, const std::vector<std::uint8_t>& bytes) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS) << path;
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS)
        << name;
    RegCloseKey(key);
}

class RegistryStoreTest : public testing::Test {
protected:
    void SetUp() override {
        settings::UseSettingsBackend(nullptr);  // the default is the registry here
        settings::RemoveSettings();
        // The result of the removal is not checked, since there is often nothing to remove; what
        // counts is that the parent key is gone.
        ASSERT_FALSE(KeyExists(settings::SETTINGS_PARENT_PATH));
    }
    void TearDown() override { settings::RemoveSettings(); }
};

TEST_F(RegistryStoreTest, NoKeyGivesDefaultsAndReadingCreatesNone) {
    EXPECT_FALSE(settings::GetForceLoop());
    EXPECT_EQ(settings::GetLoopCount(), 0);
    // The caller's default comes back unchanged, so -8 cannot be mistaken for the 0 that
    // GetLoopCount gives.
    EXPECT_EQ(settings::ReadSetting("LoopCount", -8), -8);
    EXPECT_FALSE(KeyExists(settings::SETTINGS_PARENT_PATH));
}

TEST_F(RegistryStoreTest, FirstWriteCreatesTheKeyPathWithThatValueOnly) {
    EXPECT_TRUE(settings::SetLoopCount(4));
    EXPECT_TRUE(KeyExists(settings::SETTINGS_KEY_PATH));
    const RawValue raw = QueryRaw("LoopCount");
    EXPECT_EQ(raw.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(raw.bytes, Text("4"));
    EXPECT_EQ(QueryRaw("ForceLoop").type, 0u);
    EXPECT_FALSE(settings::GetForceLoop());
}

TEST_F(RegistryStoreTest, ValuesRoundTripAsDecimalText) {
    const struct {
        const char* name;
        std::int32_t value;
        const char* text;
    } cases[] = {{"LoopCount", -3, "-3"}, {"LoopCount", INT32_MIN, "-2147483648"}, {"ForceLoop", 255, "255"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(settings::WriteSetting(c.name, c.value));
        const RawValue raw = QueryRaw(c.name);
        EXPECT_EQ(raw.type, static_cast<DWORD>(REG_SZ)) << c.text;
        EXPECT_EQ(raw.bytes, Text(c.text));
        EXPECT_EQ(settings::ReadSetting(c.name, READ_DEFAULT), c.value);
    }
    // Relies on the last row, which left "255" in ForceLoop: a value other than zero sets the
    // flag.
    EXPECT_TRUE(settings::GetForceLoop());
}

TEST_F(RegistryStoreTest, StoredValuesOfAnyTypeReadAsTheirNumber) {
    for (const StoredValueCase& c : settings_test::StoredValueCases()) {
        // Replaces whatever an earlier case stored under the same name, so each case is read on
        // its own.
        PutRaw(settings::SETTINGS_KEY_PATH, c.name, c.type, c.bytes);
        EXPECT_EQ(settings::ReadSetting(c.name, READ_DEFAULT), c.expected) << c.label;
    }
}

TEST_F(RegistryStoreTest, ForceLoopTextDecidesTheFlag) {
    const struct {
        const char* text;
        // "2" is a number other than zero and sets the flag; text without a number leaves it
        // false.
        bool set;
    } cases[] = {{"2", true}, {"letters", false}, {"", false}};
    for (const auto& c : cases) {
        PutRaw(settings::SETTINGS_KEY_PATH, "ForceLoop", REG_SZ, Text(c.text));
        EXPECT_EQ(settings::GetForceLoop(), c.set) << c.text;
    }
}

TEST_F(RegistryStoreTest, RemoveSettingsRemovesTheWholeTree) {
    // Nothing is stored yet, so there is nothing to remove and the answer is false.
    EXPECT_FALSE(settings::RemoveSettings());

    ASSERT_TRUE(settings::SetForceLoop(1));
    ASSERT_TRUE(settings::SetLoopCount(3));
    // Adds keys two levels below the settings key, a sibling key and a value on the parent, so
    // that deleting the settings key alone would leave something behind.
    PutRaw("Software\\NaloCodec\\Decoder\\Deeper\\Deepest", "x", REG_SZ, Text("1"));
    PutRaw("Software\\NaloCodec\\Other", "y", REG_SZ, Text("2"));
    PutRaw("Software\\NaloCodec", "z", REG_SZ, Text("3"));

    EXPECT_TRUE(settings::RemoveSettings());
    EXPECT_FALSE(KeyExists(settings::SETTINGS_PARENT_PATH));
    // The removal must stop at the settings' own parent key and leave the key above it.
    EXPECT_TRUE(KeyExists("Software"));
    EXPECT_FALSE(settings::GetForceLoop());
    EXPECT_EQ(settings::GetLoopCount(), 0);
    EXPECT_FALSE(settings::RemoveSettings());
}

}  // namespace
