// The page's resources as compiled into its module: the Japanese-language title string and
// dialog template, read back field by field.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <string>
#include <vector>

#include "page/resource.h"
#include "tests/page/PageHarness.h"

namespace pagetest {
namespace {

const WORD JAPANESE = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);

// Walks a classic dialog template: WORD-sized fields, strings or ordinals, items DWORD-aligned.
class TemplateReader {
public:
    explicit TemplateReader(const BYTE* data) : m_start(data), m_at(data) {}

    template <typename T>
    T Take() {
        T value;
        memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }

    // A string, or an ordinal given as "#n"; an empty field gives "".
    std::wstring TakeNameOrOrdinal() {
        WORD first = Take<WORD>();
        if (first == 0xFFFF) return L"#" + std::to_wstring(Take<WORD>());
        std::wstring text;
        for (WORD c = first; c != 0; c = Take<WORD>()) text += static_cast<wchar_t>(c);
        return text;
    }

    void AlignToDword() {
        while ((m_at - m_start) % 4 != 0) ++m_at;
    }

private:
    const BYTE* m_start;
    const BYTE* m_at;
};

// The dialog manager's predefined classes may be stored by atom or by name, in any case.
std::wstring ClassName(const std::wstring& stored) {
    if (stored == L"#128") return L"button";
    if (stored == L"#129") return L"edit";
    if (stored == L"#130") return L"static";
    std::wstring lower;
    for (wchar_t c : stored) lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return lower;
}

const BYTE* LoadJapaneseResource(LPCWSTR type, WORD id) {
    HMODULE module = PageModule::Instance().Handle();
    HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), JAPANESE);
    if (!found) return nullptr;
    return static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
}

struct ExpectedControl {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    short x, y, cx, cy;
    DWORD style;
};

TEST(PageResources, DialogTemplateHoldsTheFourControlsInTabOrder) {
    const BYTE* data = LoadJapaneseResource(MAKEINTRESOURCEW(5) /* RT_DIALOG */, IDD_DECODER_PROP);
    ASSERT_NE(nullptr, data) << "no Japanese dialog " << IDD_DECODER_PROP << " in the page's module";
    TemplateReader reader(data);

    EXPECT_EQ(static_cast<DWORD>(WS_CHILD | DS_SETFONT), reader.Take<DWORD>());
    EXPECT_EQ(0u, reader.Take<DWORD>());  // extended styles
    const WORD controls = reader.Take<WORD>();
    const short x = reader.Take<short>(), y = reader.Take<short>();
    const short cx = reader.Take<short>(), cy = reader.Take<short>();
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    EXPECT_EQ(195, cx);
    EXPECT_EQ(134, cy);
    EXPECT_EQ(L"", reader.TakeNameOrOrdinal());  // menu
    EXPECT_EQ(L"", reader.TakeNameOrOrdinal());  // class
    EXPECT_EQ(L"", reader.TakeNameOrOrdinal());  // caption
    EXPECT_EQ(9, reader.Take<WORD>());
    // The face name must survive the resource compiler's code page.
    EXPECT_EQ(L"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF", reader.TakeNameOrOrdinal());

    const ExpectedControl expected[] = {
        {IDC_LOOP_COUNT, L"edit", L"", 64, 21, 40, 14, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {-1, L"static", L"Loop count: ", 14, 25, 48, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
        {-1, L"button", L"Loop", 5, 10, 131, 65, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
        {IDC_FORCE_LOOP, L"button", L"Force loop", 12, 55, 47, 10,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    };
    ASSERT_EQ(std::size(expected), controls);
    for (const ExpectedControl& want : expected) {
        SCOPED_TRACE(testing::Message() << "control " << (&want - expected) + 1);
        reader.AlignToDword();
        EXPECT_EQ(want.style, reader.Take<DWORD>());
        EXPECT_EQ(0u, reader.Take<DWORD>());
        EXPECT_EQ(want.x, reader.Take<short>());
        EXPECT_EQ(want.y, reader.Take<short>());
        EXPECT_EQ(want.cx, reader.Take<short>());
        EXPECT_EQ(want.cy, reader.Take<short>());
        EXPECT_EQ(static_cast<WORD>(want.id), reader.Take<WORD>());
        EXPECT_EQ(want.className, ClassName(reader.TakeNameOrOrdinal()));
        EXPECT_EQ(want.text, reader.TakeNameOrOrdinal());
        const WORD extraBytes = reader.Take<WORD>();
        EXPECT_EQ(0, extraBytes);
    }
}

TEST(PageResources, TitleStringIsJapaneseConfig) {
    // String n lives in block n / 16 + 1, at position n % 16, each as a counted UTF-16 text.
    const BYTE* data = LoadJapaneseResource(MAKEINTRESOURCEW(6) /* RT_STRING */, IDS_DECODER_PROP_TITLE / 16 + 1);
    ASSERT_NE(nullptr, data);
    auto* entry = reinterpret_cast<const WORD*>(data);
    for (int i = 0; i < IDS_DECODER_PROP_TITLE % 16; ++i) entry += 1 + entry[0];
    EXPECT_EQ(L"Config", std::wstring(reinterpret_cast<const wchar_t*>(entry + 1), entry[0]));
}

}  // namespace
}  // namespace pagetest
