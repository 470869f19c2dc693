// The "Config" page in a real dialog under a window of the test's own, driven by window
// messages, with the settings key read and written directly.
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "settings/SettingText.h"
#include "page/resource.h"
#include "tests/page/PageHarness.h"
#include "winsupport/Watchdog.h"

namespace pagetest {
namespace {

// These are edges in the parent's client coordinates, not a size: the dialog gets 392 by 292
// pixels at (8, 8).
const RECT PAGE_RECT{8, 8, 400, 300};

// GoogleTest builds a new fixture object for each test, so the parent window, the page, the site
// and the object are not shared. TearDown runs before the members are destroyed, so m_site and
// m_object are still there when the page lets go of them.
class ConfigPage : public ::testing::Test {
protected:
    void SetUp() override {
        // The key is removed here as well as in TearDown, because a run that was cut short leaves
        // its values behind and they would change what the page shows.
        RemoveSettingsKey();
        // The frame must be visible itself, since IsWindowVisible also looks at the parents of a
        // window. It has no children of its own, so its first child is the page's dialog.
        m_parent = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                                   640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
        ASSERT_EQ(S_OK, PageModule::Instance().CreatePage(&m_page));
        ASSERT_NE(m_page, nullptr);
    }

    void TearDown() override {
        // SetUp may have stopped at a failed ASSERT, and one test releases the page itself and
        // sets the pointer to null, so null is expected here. The page goes before its parent
        // window.
        if (m_page) m_page->Release();
        // IsWindow covers both a window that was not created and one that the test has already
        // destroyed.
        if (IsWindow(m_parent)) DestroyWindow(m_parent);
        RemoveSettingsKey();
    }

    void Connect(bool withSite = true) {
        if (withSite) {
            ASSERT_EQ(S_OK, m_page->SetPageSite(&m_site));
        }
        IUnknown* object = &m_object;
        ASSERT_EQ(S_OK, m_page->SetObjects(1, &object));
    }

    // Opening leaves the page dirty, because filling the count field counts as a change. A test
    // that wants to see a later change make it dirty has to call Apply first.
    void Open(bool withSite = true) {
        Connect(withSite);
        ASSERT_EQ(S_OK, m_page->Activate(m_parent, &PAGE_RECT, TRUE));
        ASSERT_NE(Dialog(), nullptr);
    }

    // Applies and returns the registry writes that the page's module made meanwhile.
    std::vector<RecordedWrite> ApplyRecorded(HRESULT expected = S_OK) {
        // The recorder starts after the test has seeded its values, so the list holds what was
        // written during Apply and not the test's own StoreText calls.
        WriteRecorder recorder(PageModule::Instance().Handle());
        // Without this check, an empty list from a recorder that is not in place would pass for a
        // page that wrote nothing. EXPECT is used because ASSERT works only in functions that
        // return void.
        EXPECT_TRUE(recorder.Installed()) << "the page's module imports no registry setter";
        EXPECT_EQ(expected, m_page->Apply());
        return recorder.Writes();
    }

    // The window is looked up on each call and not cached, so null means that the parent has no
    // child at that moment. Tests use this to see that the dialog is gone.
    HWND Dialog() const { return GetWindow(m_parent, GW_CHILD); }
    HWND CountField() const { return GetDlgItem(Dialog(), IDC_LOOP_COUNT); }
    HWND ForceBox() const { return GetDlgItem(Dialog(), IDC_FORCE_LOOP); }

    bool BoxChecked() const { return SendMessageW(ForceBox(), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool CountEnabled() const { return IsWindowEnabled(CountField()) != FALSE; }
    std::string CountText() const {
        // At most 511 characters and the terminating null fit. The zeroed buffer yields an empty
        // string if there is no field to read.
        char text[512] = {};
        GetWindowTextA(CountField(), text, sizeof text);
        return text;
    }
    // WM_SETTEXT replaces the whole text and is not held to the length limit for typed input, so
    // tests can put in more than the page reads. The edit control notifies the dialog as it would
    // for typing.
    void TypeCount(const std::string& text) const {
        SendMessageA(CountField(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // BM_CLICK acts as a press and release, so the dialog gets BN_CLICKED. SendMessage returns
    // after that has been handled, so a test can check the result on its next line without a
    // message loop.
    void ClickForceBox() const { SendMessageW(ForceBox(), BM_CLICK, 0, 0); }

    // The 20 seconds are for one test with its SetUp and TearDown, since the member lives as long
    // as the fixture object.
    winsupport::Watchdog m_watchdog{"the page test", std::chrono::milliseconds(20000)};
    HWND m_parent = nullptr;
    IPropertyPage* m_page = nullptr;
    TestPageSite m_site;
    TestObject m_object;
};

// A null argument leaves that value missing, which differs from storing "0". With two nulls no key
// is created.
void Seed(const char* forceLoop, const char* loopCount) {
    if (forceLoop) StoreText("ForceLoop", forceLoop);
    if (loopCount) StoreText("LoopCount", loopCount);
}

// Null becomes nullopt, so that a value missing before can be compared with one missing
// afterwards. Building a std::string from null would be undefined.
std::optional<std::string> Optional(const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; }

// ---- what the page shows

struct ShownCase {
    // The label becomes the last part of the test's name, so it must be unique in its table and
    // made of letters, digits and underscores.
    const char* label;
    const char* storedForceLoop;  // null: value missing
    const char* storedLoopCount;
    bool checked;
    bool countEnabled;
    const char* countText;
};

// GoogleTest finds this by argument type and prints the label on a failure; without it, it would
// print the bytes of the struct.
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.label; }

class ConfigPageShows : public ConfigPage, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ConfigPageShows, StoredValues) {
    const ShownCase& c = GetParam();
    // The values must be in place before Open, which is when they reach the controls.
    Seed(c.storedForceLoop, c.storedLoopCount);
    Open();
    EXPECT_EQ(c.checked, BoxChecked());
    EXPECT_EQ(c.countEnabled, CountEnabled());
    EXPECT_EQ(c.countText, CountText());
    // Showing writes nothing, and creates no key.
    EXPECT_EQ(Optional(c.storedForceLoop), StoredText("ForceLoop"));
    EXPECT_EQ(Optional(c.storedLoopCount), StoredText("LoopCount"));
    if (!c.storedForceLoop && !c.storedLoopCount) {
        EXPECT_FALSE(SettingsKeyExists());
    }
}

// A missing value counts as 0: "CountWithoutFlag" has no flag, so the box is clear and the field
// enabled with "12". With flag "2" the box is checked and the field disabled, yet it still shows
// its "4".
const ShownCase SHOWN_CASES[] = {
    {"NoKey", nullptr, nullptr, false, true, "0"},          {"ForcedCountStillShown", "1", "7", true, false, "7"},
    {"ForcedWithoutCount", "1", nullptr, true, false, "0"}, {"NotForcedNegativeCount", "0", "-3", false, true, "-3"},
    {"AnyNonZeroFlagIsForced", "2", "4", true, false, "4"}, {"CountWithoutFlag", nullptr, "12", false, true, "12"},
};

INSTANTIATE_TEST_SUITE_P(Settings, ConfigPageShows, ::testing::ValuesIn(SHOWN_CASES),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- dirtiness and the enabling rule

TEST_F(ConfigPage, IsDirtyFromActivationUntilApplied) {
    Connect();
    EXPECT_EQ(S_FALSE, m_page->IsPageDirty());
    ASSERT_EQ(S_OK, m_page->Activate(m_parent, &PAGE_RECT, TRUE));
    // Filling the count field notifies a change.
    EXPECT_EQ(S_OK, m_page->IsPageDirty());
    EXPECT_EQ(S_OK, m_page->Apply());
    EXPECT_EQ(S_FALSE, m_page->IsPageDirty());
}

TEST_F(ConfigPage, ClickingTheBoxSwitchesTheCountFieldAtOnceAndDirtiesThePage) {
    Seed("0", "5");
    Open();
    // This clears the dirtiness left by activation, so that the S_OK from IsPageDirty below can
    // come only from the click.
    ASSERT_EQ(S_OK, m_page->Apply());

    ClickForceBox();
    EXPECT_TRUE(BoxChecked());
    EXPECT_FALSE(CountEnabled());
    EXPECT_EQ("5", CountText());
    EXPECT_EQ(S_OK, m_page->IsPageDirty());

    ASSERT_EQ(S_OK, m_page->Apply());
    ClickForceBox();
    EXPECT_FALSE(BoxChecked());
    EXPECT_TRUE(CountEnabled());
    EXPECT_EQ(S_OK, m_page->IsPageDirty());
}

struct NotificationCase {
    const char* label;
    int controlId;
    WORD code;
    bool dirties;
};

void PrintTo(const NotificationCase& c, std::ostream* os) { *os << c.label; }

class ConfigPageNotified : public ConfigPage, public ::testing::WithParamInterface<NotificationCase> {};

TEST_P(ConfigPageNotified, MarksDirtyOnlyForItsOwnControls) {
    const NotificationCase& c = GetParam();
    Open();
    ASSERT_EQ(S_OK, m_page->Apply());
    // The message is sent straight to the dialog with no control handle in lParam, so the page has
    // to go by the id in the low word of wParam. The controls themselves do not change.
    SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(c.controlId, c.code), 0);
    EXPECT_EQ(c.dirties ? S_OK : S_FALSE, m_page->IsPageDirty());
    // Only a click re-reads the box.
    EXPECT_TRUE(CountEnabled());
}

const NotificationCase NOTIFICATION_CASES[] = {
    {"CountGainsFocus", IDC_LOOP_COUNT, EN_SETFOCUS, true},
    {"CountLosesFocus", IDC_LOOP_COUNT, EN_KILLFOCUS, true},
    {"CountUpdates", IDC_LOOP_COUNT, EN_UPDATE, true},
    {"BoxGainsFocus", IDC_FORCE_LOOP, BN_SETFOCUS, true},
    {"OtherControl", IDOK, BN_CLICKED, false},
};

INSTANTIATE_TEST_SUITE_P(Controls, ConfigPageNotified, ::testing::ValuesIn(NOTIFICATION_CASES),
                         [](const auto& info) { return std::string(info.param.label); });

// The page tells its site each time it becomes dirty, so that the frame can enable Apply;
// while dirty, further edits tell it nothing more.
TEST_F(ConfigPage, TellsItsSiteWhenItBecomesDirty) {
    Seed("0", "5");
    Connect();
    // The watch must start before Activate, because the first status change arrives during that
    // call.
    m_site.Watch(m_page);
    ASSERT_EQ(S_OK, m_page->Activate(m_parent, &PAGE_RECT, TRUE));
    // Filling the count field made it dirty: one word to the site, the page dirty by then.
    ASSERT_EQ(1, m_site.StatusChanges());
    // Reading element 0 is why the count above is checked with ASSERT: with no notification there
    // would be nothing to index.
    EXPECT_EQ(static_cast<DWORD>(PROPPAGESTATUS_DIRTY), m_site.StatusFlags()[0]);
    ClickForceBox();
    SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(IDC_LOOP_COUNT, EN_CHANGE), 0);
    EXPECT_EQ(1, m_site.StatusChanges()) << "already dirty";

    ASSERT_EQ(S_OK, m_page->Apply());
    ClickForceBox();
    ASSERT_EQ(2, m_site.StatusChanges());
    EXPECT_EQ(static_cast<DWORD>(PROPPAGESTATUS_DIRTY), m_site.StatusFlags()[1]);
    // Both answers must be S_OK, so the page has to mark itself dirty before it calls the site. In
    // the other order, a frame that asks back at once would hear that the page is clean.
    EXPECT_EQ((std::vector<HRESULT>{S_OK, S_OK}), m_site.DirtyWhenTold());
}

// Without a site there is no one to tell, and the page is dirty all the same.
TEST_F(ConfigPage, BecomesDirtyWithoutASite) {
    Open(/*withSite=*/false);
    EXPECT_EQ(S_OK, m_page->IsPageDirty());
    EXPECT_EQ(0, m_site.StatusChanges());
}

// ---- what Apply stores

struct ApplyCase {
    std::string label;
    const char* storedForceLoop;
    const char* storedLoopCount;
    bool clickBox;
    // An empty string is not the same as none: it clears the field, so "EmptyField" turns a stored
    // "9" into "0".
    std::optional<std::string> typedCount;  // none: the field keeps what the page showed
    std::string writtenForceLoop;
    std::string writtenLoopCount;
};

void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.label; }

class ConfigPageApplies : public ConfigPage, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ConfigPageApplies, BothValuesFlagFirst) {
    const ApplyCase& c = GetParam();
    Seed(c.storedForceLoop, c.storedLoopCount);
    Open();
    if (c.clickBox) ClickForceBox();
    if (c.typedCount) TypeCount(*c.typedCount);

    const std::vector<RecordedWrite> expected = {{"ForceLoop", c.writtenForceLoop}, {"LoopCount", c.writtenLoopCount}};
    // Comparing the vectors checks the order and the number of writes too: ForceLoop, then
    // LoopCount, and nothing else. Both are written even if just one was changed.
    EXPECT_EQ(expected, ApplyRecorded());
    EXPECT_EQ(c.writtenForceLoop, StoredText("ForceLoop"));
    EXPECT_EQ(c.writtenLoopCount, StoredText("LoopCount"));
}

// A click toggles the box, so a stored "1" is written back as "0". In the last two rows, 254
// spaces make the 9 the 255th character, which is still read; with 255 spaces it is the 256th, and
// the result is "0".
const ApplyCase APPLY_CASES[] = {
    {"UntouchedWithoutKeyCreatesIt", nullptr, nullptr, false, std::nullopt, "0", "0"},
    {"CheckedStillWritesTheDisabledCount", "0", "7", true, std::nullopt, "1", "7"},
    {"UncheckedKeepsTheCount", "1", "7", true, std::nullopt, "0", "7"},
    {"NumberThenLetters", nullptr, nullptr, false, "12abc", "0", "12"},
    {"EmptyField", "0", "9", false, "", "0", "0"},
    {"Negative", nullptr, nullptr, false, "-5", "0", "-5"},
    {"SpacesAndPlus", nullptr, nullptr, false, "  +42", "0", "42"},
    {"NoNumber", nullptr, nullptr, false, "many", "0", "0"},
    // Only the first 255 characters of the field are read.
    {"DigitWithin255Characters", nullptr, nullptr, false, std::string(254, ' ') + "9", "0", "9"},
    {"DigitBeyond255Characters", nullptr, nullptr, false, std::string(255, ' ') + "9", "0", "0"},
};

INSTANTIATE_TEST_SUITE_P(Fields, ConfigPageApplies, ::testing::ValuesIn(APPLY_CASES),
                         [](const auto& info) { return info.param.label; });

TEST_F(ConfigPage, ThreeHundredDigitsStoreWhatTheFirst255Give) {
    std::string digits;
    while (digits.size() < 300) digits += "1234567890";
    Open();
    TypeCount(digits);
    ASSERT_EQ(S_OK, m_page->Apply());
    char expected[16];
    // The expected number comes from the same parser, limited to 255 characters: 25 full groups of
    // ten and then "12345". The test therefore fixes where the text is cut, and leaves the result
    // for so large a number to the parser.
    std::snprintf(expected, sizeof expected, "%d", static_cast<int>(settings::ParseSettingText(digits.c_str(), 255)));
    EXPECT_EQ(std::string(expected), StoredText("LoopCount"));
}

// ---- when Apply stores nothing

TEST_F(ConfigPage, DeactivateWithoutApplyLeavesStoreAndDropsTheChanges) {
    Seed("1", "7");
    Open();
    ClickForceBox();
    TypeCount("99");
    EXPECT_EQ(S_OK, m_page->Deactivate());
    EXPECT_EQ(nullptr, Dialog());
    EXPECT_EQ("1", StoredText("ForceLoop"));
    EXPECT_EQ("7", StoredText("LoopCount"));
    // The changes went with the dialog: a late Apply must not save an empty page.
    EXPECT_EQ(S_FALSE, m_page->IsPageDirty());
    // Apply still answers S_OK here, as it has nothing to save; the empty list shows that the
    // store was not touched.
    EXPECT_TRUE(ApplyRecorded().empty());
    EXPECT_EQ("1", StoredText("ForceLoop"));
    EXPECT_EQ("7", StoredText("LoopCount"));
}

TEST_F(ConfigPage, SecondApplyWithoutNotificationDoesNothing) {
    Open();
    TypeCount("3");
    ASSERT_EQ(2u, ApplyRecorded().size());
    // The store is changed behind the page's back, so a second Apply that wrote again would be
    // seen to turn the "5" back into "3".
    StoreText("LoopCount", "5");
    EXPECT_TRUE(ApplyRecorded().empty());
    EXPECT_EQ("5", StoredText("LoopCount"));
}

struct UnconnectedCase {
    const char* label;
    bool site;
    bool object;
    bool disconnectAfterActivation;
};

void PrintTo(const UnconnectedCase& c, std::ostream* os) { *os << c.label; }

class ConfigPageUnconnected : public ConfigPage, public ::testing::WithParamInterface<UnconnectedCase> {};

TEST_P(ConfigPageUnconnected, ApplyAnswersUnexpectedAndStoresNothing) {
    const UnconnectedCase& c = GetParam();
    if (c.site) {
        ASSERT_EQ(S_OK, m_page->SetPageSite(&m_site));
    }
    if (c.object) {
        IUnknown* object = &m_object;
        ASSERT_EQ(S_OK, m_page->SetObjects(1, &object));
        ASSERT_EQ(S_OK, m_page->Activate(m_parent, &PAGE_RECT, TRUE));
        // The page must have something to save at this point. Otherwise the refusal below might
        // not come from the missing connection.
        ASSERT_EQ(S_OK, m_page->IsPageDirty());
    }
    if (c.disconnectAfterActivation) {
        // A count of 0 takes the objects back and needs no array, whereas a count of 1 with a null
        // array is answered with E_POINTER.
        ASSERT_EQ(S_OK, m_page->SetObjects(0, nullptr));
    }
    EXPECT_TRUE(ApplyRecorded(E_UNEXPECTED).empty());
    EXPECT_FALSE(SettingsKeyExists());
}

const UnconnectedCase UNCONNECTED_CASES[] = {
    {"NothingHandedOver", false, false, false},
    {"SiteOnly", true, false, false},
    {"ActiveWithoutSite", false, true, false},
    {"ObjectsTakenBack", true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Connections, ConfigPageUnconnected, ::testing::ValuesIn(UNCONNECTED_CASES),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- activation and the dialog's life

TEST_F(ConfigPage, ActivateRefusesOutOfOrderCalls) {
    EXPECT_EQ(E_UNEXPECTED, m_page->Activate(m_parent, &PAGE_RECT, TRUE));
    EXPECT_EQ(nullptr, Dialog());
    Connect();
    // The refused call must leave the page inactive, or the valid Activate that follows would fail
    // as a second activation.
    EXPECT_EQ(E_POINTER, m_page->Activate(m_parent, nullptr, TRUE));
    ASSERT_EQ(S_OK, m_page->Activate(m_parent, &PAGE_RECT, TRUE));
    HWND first = Dialog();
    EXPECT_EQ(E_UNEXPECTED, m_page->Activate(m_parent, &PAGE_RECT, TRUE));
    EXPECT_EQ(first, Dialog());
    // Dialog() sees only the first child, so a second dialog lower in the order would go unnoticed
    // without this check.
    EXPECT_EQ(nullptr, GetWindow(first, GW_HWNDNEXT));
    EXPECT_EQ(S_OK, m_page->Deactivate());
    EXPECT_EQ(E_UNEXPECTED, m_page->Deactivate());
}

TEST_F(ConfigPage, DialogThatFailsLeavesThePageCleanAndReady) {
    Seed("1", "7");
    Connect();
    HWND gone =
        CreateWindowExW(0, L"STATIC", L"gone", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Destroying the window leaves a handle that no longer names one, which makes the creation of
    // the dialog fail.
    DestroyWindow(gone);
    EXPECT_TRUE(FAILED(m_page->Activate(gone, &PAGE_RECT, TRUE)));
    EXPECT_EQ(S_FALSE, m_page->IsPageDirty());
    EXPECT_TRUE(ApplyRecorded().empty());

    ASSERT_EQ(S_OK, m_page->Activate(m_parent, &PAGE_RECT, TRUE));
    EXPECT_TRUE(BoxChecked());
    EXPECT_EQ("7", CountText());
}

TEST_F(ConfigPage, ShowAndMovePlaceTheDialog) {
    Connect();
    EXPECT_EQ(E_UNEXPECTED, m_page->Show(SW_SHOW));
    EXPECT_EQ(E_UNEXPECTED, m_page->Move(&PAGE_RECT));
    ASSERT_EQ(S_OK, m_page->Activate(m_parent, &PAGE_RECT, TRUE));
    EXPECT_TRUE(IsWindowVisible(Dialog()));

    EXPECT_EQ(S_OK, m_page->Show(SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(Dialog()));
    EXPECT_EQ(S_OK, m_page->Show(SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(Dialog()));
    EXPECT_EQ(E_INVALIDARG, m_page->Show(SW_MAXIMIZE));

    const RECT moved{20, 30, 220, 190};
    EXPECT_EQ(S_OK, m_page->Move(&moved));
    RECT placed{};
    GetWindowRect(Dialog(), &placed);
    // GetWindowRect gives screen coordinates, while Move took those of the parent. The RECT is
    // passed as two points, its top left and bottom right corners.
    MapWindowPoints(HWND_DESKTOP, m_parent, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(moved.left, placed.left);
    EXPECT_EQ(moved.top, placed.top);
    EXPECT_EQ(moved.right, placed.right);
    EXPECT_EQ(moved.bottom, placed.bottom);
}

TEST_F(ConfigPage, PageInfoGivesTitleAndDialogSize) {
    PROPPAGEINFO before{};
    // The size is asked for before there is a dialog, as a frame needs it to lay itself out. It
    // must match the one reported while the page is open.
    ASSERT_EQ(S_OK, m_page->GetPageInfo(&before));
    Open();
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, m_page->GetPageInfo(&info));
    EXPECT_EQ(sizeof(PROPPAGEINFO), info.cb);
    ASSERT_NE(nullptr, info.pszTitle);
    EXPECT_STREQ(L"Config", info.pszTitle);
    EXPECT_EQ(nullptr, info.pszDocString);
    EXPECT_EQ(nullptr, info.pszHelpFile);

    RECT dialogUnits{0, 0, 195, 134};
    // Dialog units depend on the dialog's font, so the expected pixels are worked out from the
    // live dialog and the test holds for other fonts too.
    ASSERT_TRUE(MapDialogRect(Dialog(), &dialogUnits));
    EXPECT_EQ(dialogUnits.right, info.size.cx);
    EXPECT_EQ(dialogUnits.bottom, info.size.cy);
    EXPECT_EQ(info.size.cx, before.size.cx);
    EXPECT_EQ(info.size.cy, before.size.cy);
    // The caller owns the title strings that GetPageInfo returns and frees them with the COM task
    // allocator.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(before.pszTitle);
    EXPECT_EQ(E_POINTER, m_page->GetPageInfo(nullptr));
}

// The control of the dialog whose text is text, or null.
HWND ChildWithText(HWND dialog, const wchar_t* text) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        WCHAR own[64] = {};
        GetWindowTextW(child, own, 64);
        // The whole text must match, so "Loop" finds the group box and not the label "Loop count:
        // ", whose trailing space counts as well.
        if (wcscmp(own, text) == 0) return child;
    }
    return nullptr;
}

// The result is in the dialog's client coordinates, so the rectangles of different controls can be
// compared directly.
RECT RectIn(HWND dialog, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// A static control that is too narrow wraps its words and shows only the first ("Loop").
TEST_F(ConfigPage, LabelShowsItsWholeTextInsideTheGroupBoxBeforeTheField) {
    Open();
    const wchar_t* label = L"Loop count: ";
    HWND labelWindow = ChildWithText(Dialog(), label);
    HWND groupBox = ChildWithText(Dialog(), L"Loop");
    ASSERT_NE(nullptr, labelWindow);
    ASSERT_NE(nullptr, groupBox);

    HDC dc = GetDC(labelWindow);
    // A fresh device context measures with the default font, so the label's own font is selected
    // first. The previous one is put back before the context is released.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(labelWindow, WM_GETFONT, 0, 0)));
    SIZE text{};
    GetTextExtentPoint32W(dc, label, static_cast<int>(wcslen(label)), &text);
    SelectObject(dc, previous);
    ReleaseDC(labelWindow, dc);

    const RECT labelRect = RectIn(Dialog(), labelWindow);
    const RECT groupRect = RectIn(Dialog(), groupBox);
    const RECT fieldRect = RectIn(Dialog(), CountField());
    EXPECT_LE(text.cx, labelRect.right - labelRect.left) << "the label is cut";
    EXPECT_LE(labelRect.right, fieldRect.left) << "the label runs under the count field";
    EXPECT_LT(groupRect.left, labelRect.left);
    EXPECT_LT(fieldRect.right, groupRect.right) << "the count field leaves the group box";
}

TEST_F(ConfigPage, LastReleaseLetsGoOfTheSiteAndTheDialog) {
    Open();
    ClickForceBox();
    ASSERT_EQ(S_OK, m_page->Apply());
    HWND dialog = Dialog();
    // One reference belongs to the test's own site object and one to the page.
    EXPECT_EQ(2, m_site.References());

    m_page->Release();
    // This keeps TearDown from releasing the page a second time.
    m_page = nullptr;
    EXPECT_EQ(1, m_site.References());
    EXPECT_EQ(1, m_object.References());
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(ConfigPage, FrameThatDestroysTheDialogLeavesNothingToDeactivate) {
    Open();
    // Destroying the frame takes its child dialog with it, without a Deactivate. The page has to
    // notice this, or it would go on believing that it is active.
    DestroyWindow(m_parent);
    EXPECT_EQ(E_UNEXPECTED, m_page->Deactivate());
    // A new frame can show the page again.
    m_parent = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                               nullptr, nullptr, nullptr);
    EXPECT_EQ(S_OK, m_page->Activate(m_parent, &PAGE_RECT, TRUE));
}

TEST_F(ConfigPage, SitesAndObjectsFollowTheirContracts) {
    ASSERT_EQ(S_OK, m_page->SetPageSite(&m_site));
    TestPageSite other;
    EXPECT_EQ(E_UNEXPECTED, m_page->SetPageSite(&other));
    // A refused site must not be kept: other is a local that is gone before TearDown releases the
    // page.
    EXPECT_EQ(1, other.References());
    EXPECT_EQ(S_OK, m_page->SetPageSite(nullptr));
    EXPECT_EQ(1, m_site.References());

    EXPECT_EQ(E_POINTER, m_page->SetObjects(1, nullptr));
    IUnknown* objects[2] = {&m_object, &m_object};
    EXPECT_EQ(E_UNEXPECTED, m_page->SetObjects(2, objects));
    // The refused SetObjects calls left the page without an object, so it still cannot be
    // activated.
    EXPECT_EQ(E_UNEXPECTED, m_page->Activate(m_parent, &PAGE_RECT, TRUE));
    EXPECT_EQ(E_NOTIMPL, m_page->Help(L""));
}

}  // namespace
}  // namespace pagetest
