// The built module as a host sees it: its exports, its class objects, and what regsvr32
// writes and removes (class keys, filter mapper entry, file-type check bytes, the Media
// Foundation, shell and player entries, settings).
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "filter/FilterGuids.h"
#include "mfsource/MfSourceGuids.h"
#include "page/PageGuid.h"
#include "tests/module/ModulePath.h"
#include "tests/support/registry/Registry.h"
#include "tests/support/registry/SettingsKey.h"

namespace {

// One minute for a single regsvr32 run; beyond it the process is ended and the test fails instead
// of hanging.
constexpr DWORD REGSVR32_DEADLINE_MS = 60000;
// A class the module does not serve. It stands for an unknown class in the factory test and for
// another program's handler in the unregistration test.
const CLSID CLSID_NotOurs = {0x0b6c3e57, 0x2a41, 0x4f0d, {0x8e, 0x7a, 0x11, 0x52, 0x9c, 0x3d, 0x60, 0xaa}};

// regsvr32's exit code, or -1 when it could not run or overran its deadline.
int RunRegsvr32(const std::wstring& switches) {
    // The quotes keep a module path with spaces in one argument. CreateProcessW may write into its
    // command line, so the text lives in a local string and is passed through data(), not as a
    // constant.
    std::wstring command = L"regsvr32.exe " + switches + L" \"" + ModulePath() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return -1;
    }
    // Keeps its -1 when the wait runs out, so a caller that expects 0 fails as well, after the
    // failure recorded here.
    DWORD exitCode = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, REGSVR32_DEADLINE_MS) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &exitCode);
    } else {
        TerminateProcess(process.hProcess, 1);
        ADD_FAILURE() << "regsvr32 " << std::string(switches.begin(), switches.end()) << " overran its deadline";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}

// An outer object the factory must refuse before it uses it.
struct OuterStandIn : IUnknown {
    // Refuses each interface, so a factory that tried to use the outer object would get nothing
    // from it. The fixed counts below never delete it, which lets it live on the test's stack.
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// Owns one LoadLibrary reference and gives it back in the destructor. Copying is forbidden because
// two owners would free the same handle twice. The entry points are looked up by name at each
// call, just as a host finds them.
class LoadedModule {
public:
    LoadedModule() : m_module(LoadLibraryW(ModulePath().c_str())) {}
    ~LoadedModule() {
        if (m_module) FreeLibrary(m_module);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    HMODULE Handle() const { return m_module; }

    template <typename Proc>
    Proc Export(const char* name) const {
        // GetProcAddress returns a FARPROC whatever the real signature is. The step through void
        // (*)() keeps GCC's check on casts between function types quiet; the caller has to name
        // the true signature and calling convention in Proc.
        return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(m_module, name)));
    }
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) const {
        return Export<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>("DllGetClassObject")(clsid, iid, ppv);
    }
    HRESULT CanUnloadNow() const { return Export<HRESULT(WINAPI*)()>("DllCanUnloadNow")(); }
    HRESULT RegisterServer() const { return Export<HRESULT(WINAPI*)()>("DllRegisterServer")(); }
    HRESULT UnregisterServer() const { return Export<HRESULT(WINAPI*)()>("DllUnregisterServer")(); }

private:
    HMODULE m_module;
};

// Every test gets a fresh fixture. The module is a member, so it is loaded before SetUp enters COM
// and freed only after TearDown has left it; interface pointers must be released before the test
// body ends.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_NE(nullptr, module.Handle()) << "cannot load the module, error " << GetLastError();
    }
    void TearDown() override { CoUninitialize(); }

    // Hands the caller a reference to release. A function that returns a value cannot use ASSERT,
    // so a failure is only recorded here and null comes back; most callers stop on that with
    // ASSERT_NE before using the factory.
    IClassFactory* Factory(REFCLSID clsid) {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(S_OK, module.GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
        return factory;
    }

    LoadedModule module;
};

TEST_F(ModuleTest, ExportsTheFiveEntriesByOrdinal) {
    const struct {
        WORD ordinal;
        const char* name;
    } exports[] = {{1, "DllCanUnloadNow"},
                   {2, "DllGetClassObject"},
                   {3, "DllMain"},
                   {4, "DllRegisterServer"},
                   {5, "DllUnregisterServer"}};
    for (const auto& e : exports) {
        // The same entry is fetched by name and by number, and both must give one address.
        // MAKEINTRESOURCEA puts the ordinal where the name would go, which GetProcAddress tells
        // apart by its high bits being zero.
        FARPROC byName = GetProcAddress(module.Handle(), e.name);
        EXPECT_NE(nullptr, byName) << e.name;
        EXPECT_EQ(byName, GetProcAddress(module.Handle(), MAKEINTRESOURCEA(e.ordinal))) << e.name;
    }
    // The numbering ends at 5: an export added with the next ordinal makes this fail.
    EXPECT_EQ(nullptr, GetProcAddress(module.Handle(), MAKEINTRESOURCEA(6)));
}

TEST_F(ModuleTest, ClassObjectsAnswerForTheModulesClassesOnly) {
    const struct {
        const char* name;
        const CLSID* clsid;
        const IID* iid;
        HRESULT result;
    } cases[] = {
        {"filter factory", &CLSID_NaloAudioCodec, &IID_IClassFactory, S_OK},
        {"page factory as IUnknown", &CLSID_NaloSoundDecoderProp, &IID_IUnknown, S_OK},
        {"byte-stream handler factory", &CLSID_NaloByteStreamHandler, &IID_IClassFactory, S_OK},
        {"property handler factory", &CLSID_NaloPropertyHandler, &IID_IClassFactory, S_OK},
        {"unknown class", &CLSID_NotOurs, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"other interface", &CLSID_NaloAudioCodec, &IID_IPersist, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        IUnknown* object = nullptr;
        EXPECT_EQ(c.result, module.GetClassObject(*c.clsid, *c.iid, reinterpret_cast<void**>(&object))) << c.name;
        // A refused request must also leave the pointer null, and a granted one must set it. The
        // unknown class and the unsupported interface are told apart by their result codes alone.
        EXPECT_EQ(c.result == S_OK, object != nullptr) << c.name;
        if (object) object->Release();
    }
    // Every object handed out above has been released, so nothing may keep the module loaded, the
    // refused requests included.
    EXPECT_EQ(S_OK, module.CanUnloadNow());
}

TEST_F(ModuleTest, FactoriesCreateTheirClassesAndRefuseAggregationByOtherInterfaces) {
    IClassFactory* filterFactory = Factory(CLSID_NaloAudioCodec);
    ASSERT_NE(nullptr, filterFactory);
    IPersist* filter = nullptr;
    // Asked for IPersist rather than IUnknown, so that the new object can name its own class and
    // show that this factory made the filter and not the page.
    ASSERT_EQ(S_OK, filterFactory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&filter)));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_EQ(CLSID_NaloAudioCodec, clsid);
    filter->Release();

    OuterStandIn outer;
    // Starts as a non-null dummy, so the null found after the refusal proves that CreateInstance
    // cleared it and did not merely leave it alone.
    void* pv = reinterpret_cast<void*>(1);
    // COM lets an aggregated object be requested only as IUnknown at its creation. With an outer
    // object and IID_IPersist the factory must therefore refuse, and OuterStandIn has nothing to
    // offer it.
    EXPECT_EQ(E_NOINTERFACE, filterFactory->CreateInstance(&outer, IID_IPersist, &pv));
    EXPECT_EQ(nullptr, pv);
    filterFactory->Release();

    IClassFactory* pageFactory = Factory(CLSID_NaloSoundDecoderProp);
    ASSERT_NE(nullptr, pageFactory);
    IUnknown* page = nullptr;
    ASSERT_EQ(S_OK, pageFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&page)));
    page->Release();
    pageFactory->Release();
    EXPECT_EQ(S_OK, module.CanUnloadNow());
}

TEST_F(ModuleTest, CannotUnloadWhileAnObjectLivesOrTheServerIsLocked) {
    IClassFactory* factory = Factory(CLSID_NaloAudioCodec);
    ASSERT_NE(nullptr, factory);
    IUnknown* filter = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&filter)));
    // The factory goes first, so that the filter alone accounts for the S_FALSE on the next line.
    factory->Release();
    EXPECT_EQ(S_FALSE, module.CanUnloadNow()) << "a filter lives";
    filter->Release();
    EXPECT_EQ(S_OK, module.CanUnloadNow());

    factory = Factory(CLSID_NaloSoundDecoderProp);
    ASSERT_NE(nullptr, factory);
    // The lock has to outlast the factory it was set through: that one is released while locked,
    // and a second factory undoes the lock. This works only if the count belongs to the module and
    // not to the single factory.
    factory->LockServer(TRUE);
    factory->Release();
    EXPECT_EQ(S_FALSE, module.CanUnloadNow()) << "the server is locked";
    factory = Factory(CLSID_NaloSoundDecoderProp);
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(S_OK, module.CanUnloadNow());
}

// What registration writes, seen from the registry, the filter mapper and the file source.
class RegistrationTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // Begins without entries from an earlier run or an installed copy, so whatever a test
        // finds was written by the test itself. It needs unregistration to succeed with nothing
        // registered, which a test below checks directly.
        ASSERT_EQ(0, RunRegsvr32(L"/u /s"));
    }
    void TearDown() override {
        // GoogleTest calls TearDown after a failed assertion too, so the registry is cleaned
        // either way. The exit code is not looked at here.
        RunRegsvr32(L"/u /s");
        ModuleTest::TearDown();
    }

    // The file-type lookup key is built from two GUIDs, the major type and below it the subtype;
    // the check bytes and the source filter are values of that key.
    static std::wstring MediaTypeKey() {
        return L"Media Type\\" + GuidText(MEDIATYPE_Stream) + L"\\" + GuidText(MEDIASUBTYPE_NaloSoundStream);
    }
    static std::wstring ExtensionKey(const wchar_t* extension) {
        return std::wstring(L"Media Type\\Extensions\\") + extension;
    }
    // Answers 0 for a key that cannot be opened, the same as for a key without values. The tests
    // compare with 3, so both a lost value and an extra one show.
    static DWORD ValueCount(HKEY root, const std::wstring& key) {
        HKEY handle = nullptr;
        if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return 0;
        DWORD values = 0;
        RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
        RegCloseKey(handle);
        return values;
    }

    const MediaTypePair ourInput{MEDIATYPE_Stream, MEDIASUBTYPE_NaloSoundStream};
};

TEST_F(RegistrationTest, Regsvr32WritesClassKeysForEveryClass) {
    ASSERT_EQ(0, RunRegsvr32(L"/s"));
    const struct {
        const CLSID* clsid;
        const wchar_t* name;
    } classes[] = {{&CLSID_NaloAudioCodec, L"NaloAudioCodec"},
                   {&CLSID_NaloSoundDecoderProp, L"NaloSoundDecoderProp"},
                   {&CLSID_NaloByteStreamHandler, L"NaloByteStreamHandler"},
                   {&CLSID_NaloPropertyHandler, L"NaloPropertyHandler"}};
    for (const auto& c : classes) {
        const std::wstring key = ClassKeyName(*c.clsid);
        EXPECT_EQ(c.name, ReadRegString(HKEY_CLASSES_ROOT, key, L""));
        // Windows paths ignore case, so the stored path may differ from ModulePath() in case
        // alone. The empty value name reads the key's default value, where COM looks for the
        // server's path.
        EXPECT_EQ(
            0, _wcsicmp(ModulePath().c_str(), ReadRegString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"").c_str()))
            << std::string(c.name, c.name + wcslen(c.name));
        // "Both" lets COM create the objects directly in a single-threaded or a multithreaded
        // apartment, without a proxy between them and the caller.
        EXPECT_EQ(L"Both", ReadRegString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel"));
    }
}

TEST_F(RegistrationTest, Regsvr32EntersTheDecoderInTheFilterMapper) {
    ASSERT_EQ(0, RunRegsvr32(L"/s"));
    EXPECT_EQ(L"Nalo Audio Decoder", MapperFriendlyName(CLSID_NaloAudioCodec));
    // Exactly one match: a second entry for the same class would be counted here as well.
    EXPECT_EQ(1, MapperCount(CLSID_NaloAudioCodec, ourInput, MERIT_NORMAL));
    EXPECT_TRUE(
        MapperFinds(CLSID_NaloAudioCodec, ourInput, MERIT_NORMAL, MediaTypePair{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}));
    // Together with the match at MERIT_NORMAL this pins the merit from both sides: a search that
    // demands one more no longer finds the decoder.
    EXPECT_FALSE(MapperFinds(CLSID_NaloAudioCodec, ourInput, MERIT_NORMAL + 1));
    // These two searches go down to MERIT_DO_NOT_USE, so merit cannot be what excludes the
    // decoder; only the foreign input type, and after it the video output type, can.
    EXPECT_FALSE(
        MapperFinds(CLSID_NaloAudioCodec, MediaTypePair{MEDIATYPE_Stream, MEDIASUBTYPE_WAVE}, MERIT_DO_NOT_USE));
    EXPECT_FALSE(
        MapperFinds(CLSID_NaloAudioCodec, ourInput, MERIT_DO_NOT_USE, MediaTypePair{MEDIATYPE_Video, GUID_NULL}));
    // The page is no filter.
    EXPECT_EQ(L"", MapperFriendlyName(CLSID_NaloSoundDecoderProp));
}

// What the filter mapper is handed: a stand-in for it, found by CoCreateInstance in this
// process ahead of the system's, keeps each filter record it is asked to register. Wine's
// own mapper stores no pin names, so only the record handed over shows them.
class RecordingMapper : public IFilterMapper2, public IClassFactory {
public:
    struct Pin {
        std::wstring name;
        // In the order of the flags in REGFILTERPINS. RegisterFilter and the expected pins of the
        // test both fill the struct by position, so the order must stay the same in all three
        // places.
        BOOL rendered, output, zero, many;
        std::vector<MediaTypePair> types;
        // Compares each member, so the name counts to its last character and the media types must
        // come in the same order.
        bool operator==(const Pin&) const = default;
    };
    struct Filter {
        CLSID clsid;
        std::wstring name;
        DWORD merit;
        std::vector<Pin> pins;  // only from a record that carries pin names (version 1)
        DWORD version;
    };
    std::vector<Filter> registered;

    // IUnknown, IClassFactory: one static object that hands out itself.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // Both bases derive from IUnknown, so a direct cast to it would be ambiguous. IUnknown is
        // always answered through the IFilterMapper2 side, which keeps the object's COM identity
        // one pointer.
        if (riid == IID_IUnknown || riid == IID_IFilterMapper2) {
            *ppv = static_cast<IFilterMapper2*>(this);
        } else if (riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    // Constant counts: the mapper is a local variable of the test, and no Release may delete it.
    // QueryInterface can skip AddRef for the same reason.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // The class object and the instance are the same object, so every "new" mapper writes to the
    // one list the test reads afterwards.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        return QueryInterface(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

    // IFilterMapper2: registration is recorded, everything else answers as for no filter.
    STDMETHODIMP CreateCategory(REFCLSID, DWORD, LPCWSTR) override { return E_NOTIMPL; }
    // Reports success and records nothing, so a removal requested during registration does not
    // disturb the list.
    STDMETHODIMP UnregisterFilter(const CLSID*, const OLECHAR*, REFCLSID) override { return S_OK; }
    STDMETHODIMP RegisterFilter(REFCLSID clsid, LPCWSTR name, IMoniker**, const CLSID*, const OLECHAR*,
                                const REGFILTER2* record) override {
        // Filled by position: class, name, merit, no pins yet, record version. A null name becomes
        // an empty string, since a wstring cannot be built from null.
        Filter filter{clsid, name ? name : L"", record->dwMerit, {}, record->dwVersion};
        // REGFILTER2 holds a union. Only in version 1 do cPins and rgPins describe the pins;
        // version 2 keeps another structure there, which would be misread through rgPins. Such a
        // record is still stored, with its pins empty.
        if (record->dwVersion == 1) {
            for (ULONG p = 0; p < record->cPins; ++p) {
                const REGFILTERPINS& pin = record->rgPins[p];
                Pin entry{pin.strName ? pin.strName : L"", pin.bRendered, pin.bOutput, pin.bZero, pin.bMany, {}};
                for (UINT t = 0; t < pin.nMediaTypes; ++t) {
                    // Each entry holds pointers to a major and a minor GUID; they are followed
                    // here, during the call, while the caller's record is certain to exist.
                    entry.types.push_back({*pin.lpMediaType[t].clsMajorType, *pin.lpMediaType[t].clsMinorType});
                }
                filter.pins.push_back(entry);
            }
        }
        registered.push_back(filter);
        return S_OK;
    }
    STDMETHODIMP EnumMatchingFilters(IEnumMoniker**, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*, const REGPINMEDIUM*,
                                     const CLSID*, BOOL, BOOL, DWORD, const GUID*, const REGPINMEDIUM*,
                                     const CLSID*) override {
        return E_NOTIMPL;
    }
};

TEST_F(RegistrationTest, TheMapperIsHandedBothPinsWithTheirRegistrationNames) {
    RecordingMapper mapper;
    DWORD cookie = 0;
    // Must come before RegisterServer, so that COM finds this class object first. An in-process
    // registration is visible in this process only, so regsvr32 could not be used here.
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_FilterMapper2, static_cast<IClassFactory*>(&mapper),
                                          CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    const HRESULT registered = module.RegisterServer();
    // Revoked before the result is asserted. An ASSERT leaves the function, and COM would
    // otherwise keep a pointer to a mapper whose stack frame is gone.
    CoRevokeClassObject(cookie);
    ASSERT_EQ(S_OK, registered);

    ASSERT_EQ(1u, mapper.registered.size());
    const RecordingMapper::Filter& filter = mapper.registered[0];
    EXPECT_EQ(CLSID_NaloAudioCodec, filter.clsid);
    EXPECT_EQ(L"Nalo Audio Decoder", filter.name);
    EXPECT_EQ(static_cast<DWORD>(MERIT_NORMAL), filter.merit);
    // Fatal, because any other version leaves the recorded pins empty and the comparison below
    // would fail with a misleading message.
    ASSERT_EQ(1u, filter.version) << "the record's pins, names and all";
    // The flags read rendered, output, zero, many: both pins have rendered and many off, and the
    // second is an output that may have zero instances. The trailing space in "Audio Output " is
    // part of the expected name.
    const std::vector<RecordingMapper::Pin> pins = {
        {L"Audio Input", FALSE, FALSE, FALSE, FALSE, {ourInput}},
        {L"Audio Output ", FALSE, TRUE, TRUE, FALSE, {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}},
    };
    EXPECT_EQ(pins, filter.pins);
}

TEST_F(RegistrationTest, Regsvr32WritesTheFileTypeCheckBytes) {
    ASSERT_EQ(0, RunRegsvr32(L"/s"));
    // The stored values are read as raw narrow bytes, so the GUID is needed as narrow text too. It
    // holds only ASCII characters, so converting it one by one loses nothing.
    const std::string asyncReader = [] {
        std::wstring text = GuidText(CLSID_AsyncReader);
        return std::string(text.begin(), text.end());
    }();
    // A check text reads offset, byte count, mask, value in hexadecimal. The first one covers 12
    // bytes from offset 0, written as 24 digits, and the second 8 bytes as 16 digits; with no mask
    // given, whole bytes are compared.
    const struct {
        const char* value;
        std::string text;
    } values[] = {
        {"0", "0,12,,42474D53747265616D000000"}, {"1", "0,8,,5365576176650000"}, {"Source Filter", asyncReader}};
    for (const auto& v : values) {
        DWORD type = 0;
        // Read as bytes and not as a string, so that the stored length shows whether the
        // terminating NUL was written too.
        std::optional<std::string> stored = ReadRegBytesA(HKEY_CLASSES_ROOT, MediaTypeKey(), v.value, &type);
        ASSERT_TRUE(stored.has_value()) << v.text;
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        // Stored with its terminating NUL.
        EXPECT_EQ(v.text + '\0', *stored);
    }
    // No value beyond the three above; a further numbered check would widen what counts as our
    // file.
    EXPECT_EQ(3u, ValueCount(HKEY_CLASSES_ROOT, MediaTypeKey()));
}

TEST_F(RegistrationTest, Regsvr32WritesTheFileExtensionEntries) {
    ASSERT_EQ(0, RunRegsvr32(L"/s"));
    for (const wchar_t* extension : {L".sew", L".bgm"}) {
        const std::wstring key = ExtensionKey(extension);
        EXPECT_EQ(GuidText(CLSID_AsyncReader), ReadRegString(HKEY_CLASSES_ROOT, key, L"Source Filter"));
        EXPECT_EQ(GuidText(MEDIATYPE_Stream), ReadRegString(HKEY_CLASSES_ROOT, key, L"Media Type"));
        EXPECT_EQ(GuidText(MEDIASUBTYPE_NaloSoundStream), ReadRegString(HKEY_CLASSES_ROOT, key, L"Subtype"));
        // Source filter, major type and subtype, and nothing else under the extension.
        EXPECT_EQ(3u, ValueCount(HKEY_CLASSES_ROOT, key));
    }
}

TEST_F(RegistrationTest, UnregisteringLeavesAnotherProgramsExtensionEntry) {
    ASSERT_EQ(0, RunRegsvr32(L"/s"));
    const std::wstring key = ExtensionKey(L".bgm");
    // Plays another program that took over .bgm after us by pointing its subtype at WAVE. The .sew
    // entry stays ours, so one unregistration shows both outcomes: .sew goes and .bgm is kept.
    WriteRegString(HKEY_CLASSES_ROOT, key, L"Subtype", GuidText(MEDIASUBTYPE_WAVE));
    ASSERT_EQ(0, RunRegsvr32(L"/u /s"));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ExtensionKey(L".sew")));
    EXPECT_EQ(GuidText(MEDIASUBTYPE_WAVE), ReadRegString(HKEY_CLASSES_ROOT, key, L"Subtype"));
    // Unregistration leaves this key alone, as just shown, so TearDown would not remove it either
    // and it would leak into later tests.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
}

TEST_F(RegistrationTest, RegisteringTwiceAnswersSOkAndLeavesOneEntry) {
    EXPECT_EQ(S_OK, module.RegisterServer());
    EXPECT_EQ(S_OK, module.RegisterServer());
    // Still 3 values and one mapper entry: the second registration has to overwrite the first, not
    // add to it.
    EXPECT_EQ(3u, ValueCount(HKEY_CLASSES_ROOT, MediaTypeKey()));
    EXPECT_EQ(1, MapperCount(CLSID_NaloAudioCodec, ourInput));
}

TEST_F(RegistrationTest, UnregisteringWhatWasNeverRegisteredAnswersSOk) {
    // SetUp has already unregistered the module, so both calls find nothing to remove and must
    // still succeed.
    EXPECT_EQ(S_OK, module.UnregisterServer());
    EXPECT_EQ(S_OK, module.UnregisterServer());
}

// What registration writes for Media Foundation's resolver, the shell and the classic
// player: each value, as text or as a number.
struct RegistryEntry {
    HKEY root;
    std::wstring key;
    std::wstring value;
    std::wstring text;  // empty: a REG_DWORD of `number`
    // Looked at only when text is empty, so an entry cannot ask for an empty string value.
    DWORD number = 0;
};

// These strings must stay above the table: globals of one source file are initialized from top to
// bottom, and the table's initializers join them to the extensions.
const std::wstring HANDLERS = L"SOFTWARE\\Microsoft\\Windows Media Foundation\\ByteStreamHandlers\\";
const std::wstring PROPERTY_HANDLERS =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\";
const std::wstring PLAYER = L"SOFTWARE\\Microsoft\\Multimedia\\WMPlayer\\";
// Only the beginning of the property list; Holds accepts whatever follows it.
const std::wstring DETAILS_PREFIX = L"prop:System.Media.Duration;System.Audio.SampleRate;System.Audio.ChannelCount;";

// Used in both directions: after registration each value must hold, and after unregistration each
// key must be gone. An empty value name stands for the key's default value. A key belongs here
// only if unregistration removes it as a whole.
const RegistryEntry MEDIA_FOUNDATION_ENTRIES[] = {
    {HKEY_LOCAL_MACHINE, HANDLERS + L".sew", GuidText(CLSID_NaloByteStreamHandler), L"SeWave audio"},
    {HKEY_LOCAL_MACHINE, HANDLERS + L".bgm", GuidText(CLSID_NaloByteStreamHandler), L"BGMStream audio"},
    {HKEY_LOCAL_MACHINE, HANDLERS + L"audio/x-sewave", GuidText(CLSID_NaloByteStreamHandler), L"SeWave audio"},
    {HKEY_LOCAL_MACHINE, HANDLERS + L"audio/x-bgmstream", GuidText(CLSID_NaloByteStreamHandler), L"BGMStream audio"},
    {HKEY_LOCAL_MACHINE, PROPERTY_HANDLERS + L".sew", L"", GuidText(CLSID_NaloPropertyHandler)},
    {HKEY_LOCAL_MACHINE, PROPERTY_HANDLERS + L".bgm", L"", GuidText(CLSID_NaloPropertyHandler)},
    {HKEY_CLASSES_ROOT, L"SystemFileAssociations\\.sew", L"FullDetails", DETAILS_PREFIX},
    {HKEY_CLASSES_ROOT, L"SystemFileAssociations\\.bgm", L"PreviewDetails", DETAILS_PREFIX},
    {HKEY_CLASSES_ROOT, L"SystemFileAssociations\\.bgm", L"InfoTip", L"prop:System.ItemTypeText;"},
    {HKEY_CLASSES_ROOT, L".sew", L"Content Type", L"audio/x-sewave"},
    {HKEY_CLASSES_ROOT, L".bgm", L"PerceivedType", L"audio"},
    {HKEY_CLASSES_ROOT, L"MIME\\Database\\Content Type\\audio/x-bgmstream", L"Extension", L".bgm"},
    {HKEY_LOCAL_MACHINE, PLAYER + L"Extensions\\.sew", L"Permissions", L"", 15},
    {HKEY_LOCAL_MACHINE, PLAYER + L"Extensions\\.bgm", L"Runtime", L"", 7},
    {HKEY_LOCAL_MACHINE, PLAYER + L"Extensions\\.sew", L"PerceivedType", L"audio"},
    {HKEY_LOCAL_MACHINE, PLAYER + L"MIME Types\\audio/x-sewave", L"Extension.Key", L".sew"},
};

// A text value begins with the expected text; a number is the expected REG_DWORD.
::testing::AssertionResult Holds(const RegistryEntry& entry) {
    const std::string where(entry.key.begin(), entry.key.end());
    if (entry.text.empty()) {
        DWORD type = 0;
        const auto bytes = ReadRegBytes(entry.root, entry.key, entry.value, &type);
        DWORD number = 0;
        // An absent value, another type or a wrong size all end here, before the copy below, which
        // relies on exactly four bytes being there.
        if (!bytes || type != REG_DWORD || bytes->size() != sizeof number) {
            return ::testing::AssertionFailure() << where << ": no REG_DWORD";
        }
        std::memcpy(&number, bytes->data(), sizeof number);
        if (number != entry.number) return ::testing::AssertionFailure() << where << ": " << number;
        return ::testing::AssertionSuccess();
    }
    const std::wstring text = ReadRegString(entry.root, entry.key, entry.value);
    // Compares only as many characters as the entry gives. A longer stored text passes, a shorter
    // or absent one fails.
    if (text.compare(0, entry.text.size(), entry.text) != 0) {
        return ::testing::AssertionFailure() << where << ": " << std::string(text.begin(), text.end());
    }
    return ::testing::AssertionSuccess();
}

TEST_F(RegistrationTest, Regsvr32WritesTheMediaFoundationShellAndPlayerEntries) {
    ASSERT_EQ(0, RunRegsvr32(L"/s"));
    for (const RegistryEntry& entry : MEDIA_FOUNDATION_ENTRIES) EXPECT_TRUE(Holds(entry));
}

// Another program's handler under the same key, and a property handler of its own for
// one extension, stay where they are.
TEST_F(RegistrationTest, UnregisteringLeavesAnotherProgramsHandlers) {
    ASSERT_EQ(0, RunRegsvr32(L"/s"));
    const std::wstring theirs = GuidText(CLSID_NotOurs);
    // The two registries differ in form. Byte-stream handlers are values named by class, so the
    // foreign one sits beside ours under .sew; a property handler is the key's single default
    // value, so the next line replaces ours for .bgm.
    WriteRegString(HKEY_LOCAL_MACHINE, HANDLERS + L".sew", theirs, L"another handler");
    WriteRegString(HKEY_LOCAL_MACHINE, PROPERTY_HANDLERS + L".bgm", L"", theirs);
    ASSERT_EQ(0, RunRegsvr32(L"/u /s"));
    // Only our value may have left the shared .sew key: the other handler is still readable, and
    // ours reads as "<missing>".
    EXPECT_EQ(L"another handler", ReadRegString(HKEY_LOCAL_MACHINE, HANDLERS + L".sew", theirs));
    EXPECT_EQ(L"<missing>",
              ReadRegString(HKEY_LOCAL_MACHINE, HANDLERS + L".sew", GuidText(CLSID_NaloByteStreamHandler)));
    EXPECT_EQ(theirs, ReadRegString(HKEY_LOCAL_MACHINE, PROPERTY_HANDLERS + L".bgm", L""));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, PROPERTY_HANDLERS + L".sew"));
    // Both keys now hold only the foreign entries, which unregistration spares, so the test
    // deletes them itself.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (HANDLERS + L".sew").c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (PROPERTY_HANDLERS + L".bgm").c_str());
}

TEST_F(RegistrationTest, Regsvr32UnregisterRemovesEverythingAndTheUsersSettings) {
    ASSERT_EQ(0, RunRegsvr32(L"/s"));
    // Stores a setting first, so that the user's settings key has something in it for
    // unregistration to remove.
    testsupport::StoreText("ForceLoop", "1");
    // Shows that the key exists under this very name; without it, the check for its absence below
    // would also pass on a misspelled path.
    ASSERT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, MediaTypeKey()));

    ASSERT_EQ(0, RunRegsvr32(L"/u /s"));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ClassKeyName(CLSID_NaloAudioCodec)));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ClassKeyName(CLSID_NaloSoundDecoderProp)));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ClassKeyName(CLSID_NaloByteStreamHandler)));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ClassKeyName(CLSID_NaloPropertyHandler)));
    for (const RegistryEntry& entry : MEDIA_FOUNDATION_ENTRIES) {
        EXPECT_FALSE(RegKeyExists(entry.root, entry.key)) << std::string(entry.key.begin(), entry.key.end());
    }
    EXPECT_EQ(0, MapperCount(CLSID_NaloAudioCodec, ourInput));
    EXPECT_EQ(L"", MapperFriendlyName(CLSID_NaloAudioCodec));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, MediaTypeKey()));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ExtensionKey(L".sew")));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ExtensionKey(L".bgm")));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, L"Software\\NaloCodec"));
    // Other file types of the stream major type stay.
    EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, L"Media Type\\" + GuidText(MEDIATYPE_Stream)));
}

// The subtype the async file source offers for a file that starts with head, named with the
// extension when one is given.
GUID OfferedSubtype(const std::string& head, const wchar_t* extension = nullptr) {
    WCHAR dir[MAX_PATH], temp[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // With 0 as its number GetTempFileNameW picks an unused name and creates the empty file. When
    // an extension is wanted that file is deleted and the extension added behind .tmp, as in
    // name.tmp.sew, so that it is the last one.
    GetTempFileNameW(dir, L"nal", 0, temp);
    std::wstring named = temp;
    if (extension) {
        DeleteFileW(temp);
        named += extension;
    }
    const wchar_t* path = named.c_str();
    std::string bytes = head;
    // The filler is non-zero on purpose, so it cannot supply zero bytes that a check expects:
    // "RIFF" becomes 4 bytes of head and 92 of 0x11.
    bytes.resize(96, '\x11');  // room for a header behind the magic
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The file was opened without sharing, so it has to be closed before the source filter can
    // open it.
    CloseHandle(file);

    // Stays GUID_NULL when the filter cannot be created or refuses the file; the callers, who
    // compare with our subtype, then see a file that is not ours.
    GUID subtype = GUID_NULL;
    IFileSourceFilter* source = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSourceFilter,
                                   reinterpret_cast<void**>(&source)))) {
        AM_MEDIA_TYPE type{};
        LPOLESTR name = nullptr;
        if (SUCCEEDED(source->Load(path, nullptr)) && SUCCEEDED(source->GetCurFile(&name, &type))) {
            // The subtype is taken out before the rest is freed. GetCurFile gives the caller the
            // format block, the pUnk reference and the name, and each has to be given back.
            subtype = type.subtype;
            CoTaskMemFree(type.pbFormat);
            if (type.pUnk) type.pUnk->Release();
            CoTaskMemFree(name);
        }
        // Released before DeleteFileW, because the filter may hold the file open for as long as it
        // lives.
        source->Release();
    }
    DeleteFileW(path);
    return subtype;
}

// A player that goes by the extension gets our subtype, whatever the file holds.
TEST_F(RegistrationTest, OurExtensionsAreOursWhateverTheBytes) {
    ASSERT_EQ(0, RunRegsvr32(L"/s"));
    EXPECT_EQ(MEDIASUBTYPE_NaloSoundStream, OfferedSubtype("RIFF", L".sew"));
    EXPECT_EQ(MEDIASUBTYPE_NaloSoundStream, OfferedSubtype("RIFF", L".bgm"));
    // .sewx begins like .sew but is another extension, so the lookup must compare the whole of it.
    EXPECT_NE(MEDIASUBTYPE_NaloSoundStream, OfferedSubtype("RIFF", L".sewx"));
    ASSERT_EQ(0, RunRegsvr32(L"/u /s"));
    // The same file name and bytes as in the first check, so only unregistration can account for
    // the different answer.
    EXPECT_NE(MEDIASUBTYPE_NaloSoundStream, OfferedSubtype("RIFF", L".sew"));
}

// The async file source's own file-type lookup, after registration.
struct FileHeadCase {
    // Also becomes the last part of the test's name, where GoogleTest allows only letters, digits
    // and underscores.
    const char* name;
    // A std::string, because the heads contain zero bytes, at which a plain C string would end.
    std::string head;
    bool ours;
};

// GoogleTest finds this by argument type and prints the case's name in its messages instead of
// dumping the struct's bytes.
void PrintTo(const FileHeadCase& c, std::ostream* os) { *os << c.name; }

class FileRecognitionTest : public RegistrationTest, public ::testing::WithParamInterface<FileHeadCase> {};

TEST_P(FileRecognitionTest, OnlyTheExactLeadingBytesMatch) {
    ASSERT_EQ(0, RunRegsvr32(L"/s"));
    // No extension is passed, so the file ends in .tmp and its leading bytes decide alone.
    EXPECT_EQ(GetParam().ours, OfferedSubtype(GetParam().head) == MEDIASUBTYPE_NaloSoundStream);
}

using namespace std::string_literals;

// The s suffix keeps the zeros written in each literal: "SeWave\0\0"s has 8 bytes, the length of
// the shorter check. The near misses change one thing each, such as the eighth byte set to 1 or
// the letters in lower case, so a check that is too short or ignores case is caught.
INSTANTIATE_TEST_SUITE_P(Heads, FileRecognitionTest,
                         ::testing::Values(FileHeadCase{"SeWave", "SeWave\0\0"s, true},
                                           FileHeadCase{"BGMStream", "BGMStream\0\0\0"s, true},
                                           FileHeadCase{"SeWave_then_one_nonzero", "SeWave\0\x01"s, false},
                                           FileHeadCase{"SeWave_then_nonzero_zero", "SeWave\x01\0"s, false},
                                           FileHeadCase{"BGMStream_last_byte_nonzero", "BGMStream\0\0\x01"s, false},
                                           FileHeadCase{"SeWave_lower_case", "sewave\0\0"s, false},
                                           FileHeadCase{"other_magic", "SeWavf\0\0"s, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
