// The store's logic over the memory backend, and over backends that fail.
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/MemorySettingsBackend.h"
#include "tests/settings/StoredValueCases.h"

namespace {

using settings_test::READ_DEFAULT;
using settings_test::StoredValueCase;
using settings_test::Text;

// GoogleTest builds a new fixture for each test, so every test starts with its own memory backend
// and sees no values from another.
class MemoryStoreTest : public testing::Test {
protected:
    void SetUp() override { settings::UseSettingsBackend(&m_Store); }
    // Runs before m_Store is destroyed with the fixture, so the settings functions are not left
    // pointing at a dead object.
    void TearDown() override { settings::UseSettingsBackend(nullptr); }

    settings::MemorySettingsBackend m_Store;
};

TEST_F(MemoryStoreTest, NoKeyGivesDefaultsAndCreatesNothing) {
    EXPECT_FALSE(settings::GetForceLoop());
    EXPECT_EQ(settings::GetLoopCount(), 0);
    // The default comes from the caller: the same missing value reads as 0 through GetLoopCount
    // and as -8 here.
    EXPECT_EQ(settings::ReadSetting("LoopCount", -8), -8);
    EXPECT_FALSE(m_Store.KeyExists());
}

TEST_F(MemoryStoreTest, FirstWriteCreatesTheKeyWithThatValueOnly) {
    EXPECT_TRUE(settings::SetLoopCount(4));
    EXPECT_TRUE(m_Store.KeyExists());
    EXPECT_EQ(m_Store.RawValue("LoopCount"), Text("4"));
    EXPECT_FALSE(m_Store.RawValue("ForceLoop").has_value());
    EXPECT_FALSE(settings::GetForceLoop());
    // 99 tells a missing value from a stored 0, which the getter above cannot do.
    EXPECT_EQ(settings::ReadSetting("ForceLoop", READ_DEFAULT), READ_DEFAULT);
}

TEST_F(MemoryStoreTest, WritesStoreDecimalTextWithItsNulAndReadBack) {
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {{-3, "-3"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}, {0, "0"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(settings::SetLoopCount(c.value));
        // The comparison covers the whole stored value, so a short text written over a longer one
        // must leave no tail: after "2147483647", the "0" is exactly two bytes.
        EXPECT_EQ(m_Store.RawValue("LoopCount"), Text(c.text));
        EXPECT_EQ(settings::GetLoopCount(), c.value);
    }
}

TEST_F(MemoryStoreTest, ForceLoopFlagIsAnyNonZeroNumber) {
    const struct {
        std::uint8_t flag;
        const char* text;
        bool set;
    } cases[] = {{0, "0", false}, {1, "1", true}, {255, "255", true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(settings::SetForceLoop(c.flag));
        // The number is stored as given: 255 stays "255" and is not reduced to "1".
        EXPECT_EQ(m_Store.RawValue("ForceLoop"), Text(c.text));
        EXPECT_EQ(settings::GetForceLoop(), c.set) << c.text;
    }
    for (const char* text : {"2", "-1", " 7x"}) {
        // Puts the bytes in directly, because SetForceLoop takes an unsigned byte and could not
        // produce "-1" or " 7x".
        m_Store.PutRawValue("ForceLoop", Text(text));
        EXPECT_TRUE(settings::GetForceLoop()) << text;
    }
    // Each of these parses to 0: the first two have no digits, and "0x1" gives its leading 0 and
    // stops at the x.
    for (const char* text : {"", "yes", "0x1"}) {
        m_Store.PutRawValue("ForceLoop", Text(text));
        EXPECT_FALSE(settings::GetForceLoop()) << text;
    }
}

TEST_F(MemoryStoreTest, StoredValuesReadAsTheirNumber) {
    for (const StoredValueCase& c : settings_test::StoredValueCases()) {
        // Cases with the same name overwrite each other's value, so each is read back before the
        // next is put in. Only DWORD cases become numbers; binary ones go in as text, like
        // strings.
        m_Store.PutRawValue(
            c.name, c.bytes,
            c.type == settings_test::TYPE_DWORD ? settings::StoredKind::Number : settings::StoredKind::Text);
        // Most cases expect a parsed number; 99 is expected where the value is too long to read.
        // 254 zeros, "12" and the NUL make 257 bytes and give 99, while one zero fewer makes 256
        // and gives 12.
        EXPECT_EQ(settings::ReadSetting(c.name, READ_DEFAULT), c.expected) << c.label;
    }
}

TEST_F(MemoryStoreTest, LoopSettingsAreBothValuesOrTheirDefaults) {
    EXPECT_EQ(settings::ReadLoopSettings(), (settings::LoopSettings{0, false}));
    ASSERT_TRUE(settings::SetLoopCount(-4));
    // One stored value does not depend on the other: the count is read while the flag, still
    // missing, falls back to false.
    EXPECT_EQ(settings::ReadLoopSettings(), (settings::LoopSettings{-4, false}));
    ASSERT_TRUE(settings::SetForceLoop(2));
    EXPECT_EQ(settings::ReadLoopSettings(), (settings::LoopSettings{-4, true}));
}

TEST_F(MemoryStoreTest, RemoveSettingsRemovesTheKeyOnce) {
    // The result tells whether there was a key to remove, so it is false before the first write
    // and again after the removal.
    EXPECT_FALSE(settings::RemoveSettings());
    ASSERT_TRUE(settings::SetForceLoop(1));
    ASSERT_TRUE(settings::SetLoopCount(3));
    EXPECT_TRUE(settings::RemoveSettings());
    EXPECT_FALSE(m_Store.KeyExists());
    EXPECT_FALSE(settings::GetForceLoop());
    EXPECT_EQ(settings::GetLoopCount(), 0);
    EXPECT_FALSE(settings::RemoveSettings());
}

TEST_F(MemoryStoreTest, NullBackendGoesBackToTheDefault) {
    // No setting is read or written until m_Store is installed again, so the test leaves the
    // default backend's contents alone.
    settings::UseSettingsBackend(nullptr);
    settings::UseSettingsBackend(&m_Store);
    ASSERT_TRUE(settings::SetLoopCount(6));
    EXPECT_EQ(m_Store.RawValue("LoopCount"), Text("6"));
}

// A backend that records what the store asks and fails where told to.
class ScriptedBackend : public settings::SettingsBackend {
public:
    bool keyExists = true;
    bool createFails = false;
    bool setFails = false;
    // One log for the backend and the keys it hands out, so the tests can compare the order of
    // calls across both.
    std::vector<std::string> calls;
    // The byte count the store passed in with the latest query, before it was overwritten with the
    // result.
    std::uint32_t queriedCapacity = 0;
    // Given for whatever name is queried, so one read of both settings gives a count of 5 and a
    // flag that is set.
    std::vector<std::uint8_t> value = Text("5");
    std::uint32_t reportedByteCount = 0;  // 0: the value's own size

    std::unique_ptr<settings::SettingsKey> OpenKey() override {
        calls.push_back("open");
        // The caller owns the key, but the key refers back to this backend, which must outlive it.
        return keyExists ? std::make_unique<Key>(*this) : nullptr;
    }
    std::unique_ptr<settings::SettingsKey> CreateKey() override {
        calls.push_back("create");
        return createFails ? nullptr : std::make_unique<Key>(*this);
    }
    bool RemoveTree() override {
        calls.push_back("remove");
        return false;
    }

private:
    class Key : public settings::SettingsKey {
    public:
        explicit Key(ScriptedBackend& owner) : m_Owner(owner) {}
        // Logs the moment the store lets go of its key, which is how the tests see that it was
        // closed.
        ~Key() override { m_Owner.calls.push_back("close"); }
        bool QueryValue(const char* name, std::uint8_t* buffer, std::uint32_t& byteCount,
                        settings::StoredKind&) override {
            m_Owner.calls.push_back(std::string("query ") + name);
            m_Owner.queriedCapacity = byteCount;
            // Copies the whole value without looking at byteCount, so a test must keep value
            // within the caller's buffer. The kind is left as the caller set it.
            std::copy(m_Owner.value.begin(), m_Owner.value.end(), buffer);
            byteCount = m_Owner.reportedByteCount != 0 ? m_Owner.reportedByteCount
                                                       : static_cast<std::uint32_t>(m_Owner.value.size());
            return true;
        }
        bool SetText(const char* name, const char* text) override {
            m_Owner.calls.push_back(std::string("set ") + name + "=" + text);
            return !m_Owner.setFails;
        }

    private:
        ScriptedBackend& m_Owner;
    };
};

class ScriptedStoreTest : public testing::Test {
protected:
    void SetUp() override { settings::UseSettingsBackend(&m_Backend); }
    void TearDown() override { settings::UseSettingsBackend(nullptr); }

    ScriptedBackend m_Backend;
};

TEST_F(ScriptedStoreTest, ReadOpensQueriesWith256BytesAndCloses) {
    EXPECT_EQ(settings::GetLoopCount(), 5);
    // The "close" entry shows that the key is released before the getter returns.
    EXPECT_EQ(m_Backend.calls, (std::vector<std::string>{"open", "query LoopCount", "close"}));
    EXPECT_EQ(m_Backend.queriedCapacity, 256u);
}

TEST_F(ScriptedStoreTest, LoopSettingsReadLoopCountFirstThenForceLoop) {
    EXPECT_EQ(settings::ReadLoopSettings(), (settings::LoopSettings{5, true}));
    EXPECT_EQ(m_Backend.calls,
              (std::vector<std::string>{"open", "query LoopCount", "close", "open", "query ForceLoop", "close"}));
}

TEST_F(ScriptedStoreTest, ReadNeverCreatesTheKey) {
    m_Backend.keyExists = false;
    EXPECT_EQ(settings::ReadSetting("ForceLoop", 3), 3);
    // With no key object there is nothing to query or close, so a single entry is the whole log.
    EXPECT_EQ(m_Backend.calls, (std::vector<std::string>{"open"}));
}

TEST_F(ScriptedStoreTest, ByteCountBeyondTheBufferIsNotTrusted) {
    // Fills the read buffer with digits and no NUL, so only the store's own limit on the reported
    // 100000 bytes can end the parse. That many ones clamp to INT32_MAX.
    m_Backend.value.assign(settings::SETTING_READ_BYTES, '1');
    m_Backend.reportedByteCount = 100000;
    EXPECT_EQ(settings::GetLoopCount(), INT32_MAX);
}

TEST_F(ScriptedStoreTest, WriteThatCannotCreateTheKeyFails) {
    m_Backend.createFails = true;
    EXPECT_FALSE(settings::SetLoopCount(2));
    EXPECT_EQ(m_Backend.calls, (std::vector<std::string>{"create"}));
}

TEST_F(ScriptedStoreTest, WriteReportsTheKeyNotTheStore) {
    m_Backend.setFails = true;
    // True here means that the key could be created or opened; a failed SetText does not change
    // the result. The log below shows that the write was tried.
    EXPECT_TRUE(settings::SetForceLoop(1));
    EXPECT_EQ(m_Backend.calls, (std::vector<std::string>{"create", "set ForceLoop=1", "close"}));
}

}  // namespace
