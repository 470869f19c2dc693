// The version resources of the module and of nalodec.exe, the two files each architecture
// ships, as Explorer's Details tab and installers read them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "NaloVersion.h"
#include "tests/module/ModulePath.h"
#include "tests/support/common/WindowsPath.h"

namespace {

// Each char becomes one wchar_t with no code page conversion, so this suits only ASCII such as
// version text.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring NalodecPath() { return testsupport::WindowsPathOf(NALODEC_PATH); }

class VersionBlock {
protected:
    void Load(const std::wstring& path) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_NE(0u, size) << "no version resource, error " << GetLastError();
        m_block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, m_block.data()));
    }

    // A string of the US English, Unicode table, or "<missing>".
    std::wstring String(const wchar_t* name) {
        // The table key is two hex numbers: 0409 is the language and 04B0 is code page 1200, the
        // same pair the translation test expects.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        WCHAR* text = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(m_block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) || !text) {
            return L"<missing>";
        }
        // For strings the length counts characters with the closing NUL: "1.2" reports 4 and
        // yields 3. The check keeps a length of 0 from wrapping around.
        return std::wstring(text, length > 0 ? length - 1 : 0);
    }

    std::vector<BYTE> m_block;
};

class VersionInfo : public VersionBlock, public ::testing::Test {
protected:
    void SetUp() override { Load(ModulePath()); }
};

TEST_F(VersionInfo, FixedPartCarriesTheProjectVersionForADll) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(m_block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
    EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
    // MAKELONG takes the low word first, so version 2.3 becomes 0x00020003.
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
    // The test's own pointer size picks the expected text, so it must be built for the same
    // architecture as the module.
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

struct ShippedFile {
    const char* name;
    std::wstring (*path)();
    const wchar_t* originalName;
    const wchar_t* internalName;
    const wchar_t* describedAs;
    DWORD fileType;
};

void PrintTo(const ShippedFile& file, std::ostream* os) { *os << file.name; }

class ShippedFileVersion : public VersionBlock, public ::testing::TestWithParam<ShippedFile> {
protected:
    void SetUp() override { Load(GetParam().path()); }
};

// Each names who makes it and under which licence, and the version it is.
TEST_P(ShippedFileVersion, NamesTheMakerTheLicenceAndTheVersion) {
    const ShippedFile& file = GetParam();
    EXPECT_EQ(Widen(NALO_COMPANY_TEXT), String(L"CompanyName"));
    const std::wstring copyright = String(L"LegalCopyright");
    EXPECT_EQ(Widen(NALO_COPYRIGHT_TEXT), copyright);
    EXPECT_NE(std::wstring::npos, copyright.find(L"MIT License")) << copyright;
    EXPECT_EQ(Widen(NALO_VERSION_TEXT), String(L"FileVersion"));
    EXPECT_EQ(Widen(NALO_VERSION_TEXT), String(L"ProductVersion"));
    EXPECT_EQ(L"nalocodec", String(L"ProductName"));
    EXPECT_EQ(file.originalName, String(L"OriginalFilename"));
    EXPECT_EQ(file.internalName, String(L"InternalName"));
    const std::wstring description = String(L"FileDescription");
    EXPECT_NE(std::wstring::npos, description.find(file.describedAs)) << description;
    EXPECT_NE(std::wstring::npos, description.find(sizeof(void*) == 8 ? L"64-bit, x64" : L"32-bit, x86"))
        << description;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(m_block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(MAKELONG(NALO_VERSION_MINOR, NALO_VERSION_MAJOR), fixed->dwFileVersionMS);
    EXPECT_EQ(file.fileType, fixed->dwFileType);
}

INSTANTIATE_TEST_SUITE_P(
    BothFiles, ShippedFileVersion,
    ::testing::Values(ShippedFile{"Module", ModulePath, L"nalocodec.ax", L"nalocodec", L"Nalo Audio Decoder", VFT_DLL},
                      ShippedFile{"Tool", NalodecPath, L"nalodec.exe", L"nalodec", L"command-line tool", VFT_APP}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
