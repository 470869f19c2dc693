// The module's version resource as Explorer's Details tab and installers read it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "NaloVersion.h"
#include "tests/module/ModulePath.h"

namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

class VersionInfo : public ::testing::Test {
protected:
    void SetUp() override {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(ModulePath().c_str(), &ignored);
        ASSERT_NE(0u, size) << "no version resource, error " << GetLastError();
        m_block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(ModulePath().c_str(), 0, size, m_block.data()));
    }

    // A string of the US English, Unicode table, or "<missing>".
    std::wstring String(const wchar_t* name) {
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        WCHAR* text = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(m_block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) || !text) {
            return L"<missing>";
        }
        return std::wstring(text, length > 0 ? length - 1 : 0);
    }

    std::vector<BYTE> m_block;
};

TEST_F(VersionInfo, FixedPartCarriesTheProjectVersionForADll) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(m_block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
    EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
    const DWORD versionMS = MAKELONG(NALO_VERSION_MINOR, NALO_VERSION_MAJOR);
    const DWORD versionLS = MAKELONG(0, NALO_VERSION_PATCH);
    EXPECT_EQ(versionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(versionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(versionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(versionLS, fixed->dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);
    EXPECT_EQ(0u, fixed->dwFileFlags) << "a release build is no debug, pre-release or patched build";
}

TEST_F(VersionInfo, StringsNameTheDecoderItsArchitectureAndTheFile) {
    const std::wstring version = Widen(NALO_VERSION_TEXT);
    EXPECT_EQ(version, String(L"FileVersion"));
    EXPECT_EQ(version, String(L"ProductVersion"));
    EXPECT_EQ(L"nalocodec", String(L"ProductName"));
    EXPECT_EQ(L"nalocodec", String(L"InternalName"));
    EXPECT_EQ(L"nalocodec.ax", String(L"OriginalFilename"));

    const std::wstring description = String(L"FileDescription");
    EXPECT_NE(std::wstring::npos, description.find(L"Nalo Audio Decoder")) << description;
    const wchar_t* ownArch = sizeof(void*) == 8 ? L"64-bit, x64" : L"32-bit, x86";
    const wchar_t* otherArch = sizeof(void*) == 8 ? L"x86" : L"x64";
    EXPECT_NE(std::wstring::npos, description.find(ownArch)) << description;
    EXPECT_EQ(std::wstring::npos, description.find(otherArch)) << description;
}

TEST_F(VersionInfo, TranslationIsUsEnglishUnicode) {
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(
        VerQueryValueW(m_block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(sizeof(Translation), length);
    EXPECT_EQ(0x409, translation->language);
    EXPECT_EQ(1200, translation->codePage);
}

}  // namespace
