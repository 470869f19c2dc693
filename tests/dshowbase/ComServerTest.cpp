// The COM server plumbing on a class table of this test's own: DllGetClassObject, the class
// factory's CreateInstance rules, DllCanUnloadNow, DllEntryPoint, and AMovieDllRegisterServer2
// writing and removing class keys and filter mapper entries.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "dshowbase/AMovieDllRegisterServer2.h"
#include "dshowbase/CFactoryTemplate.h"
#include "dshowbase/DllEntry.h"
#include "tests/support/registry/Registry.h"

namespace {

// Fresh identifiers that belong to this test only.
const CLSID CLSID_Plain = {0x5d0c6a41, 0x3f1e, 0x4b7a, {0x9c, 0x21, 0x6e, 0x0f, 0x52, 0x88, 0x1a, 0x01}};
// This class and the next two each stand for one way a creation function can go wrong; g_Templates
// ties each identifier to its function.
const CLSID CLSID_NullFailing = {0x5d0c6a41, 0x3f1e, 0x4b7a, {0x9c, 0x21, 0x6e, 0x0f, 0x52, 0x88, 0x1a, 0x02}};
const CLSID CLSID_NullSucceeding = {0x5d0c6a41, 0x3f1e, 0x4b7a, {0x9c, 0x21, 0x6e, 0x0f, 0x52, 0x88, 0x1a, 0x03}};
const CLSID CLSID_ObjectFailing = {0x5d0c6a41, 0x3f1e, 0x4b7a, {0x9c, 0x21, 0x6e, 0x0f, 0x52, 0x88, 0x1a, 0x04}};
// Deliberately not listed in g_Templates, for the lookups that must find no class.
const CLSID CLSID_Unknown = {0x5d0c6a41, 0x3f1e, 0x4b7a, {0x9c, 0x21, 0x6e, 0x0f, 0x52, 0x88, 0x1a, 0xff}};
// Used by the input pin only, so a mapper lookup with this subtype can match the filter through
// "In" but not through its audio output.
const GUID MEDIASUBTYPE_TestInput = {0x5d0c6a41, 0x3f1e, 0x4b7a, {0x9c, 0x21, 0x6e, 0x0f, 0x52, 0x88, 0x1b, 0x01}};

// An object with one interface beyond IUnknown, for the factory's interface rules.
class PersistObject : public IPersist, public CUnknown {
public:
    // A null outer makes the object its own controlling IUnknown; otherwise the outer object takes
    // its reference counts and queries.
    explicit PersistObject(IUnknown* outer) : CUnknown(TEXT("PersistObject"), outer) {}
    // Supplies the IUnknown methods that IPersist needs and forwards them to the controlling
    // IUnknown. This is why a reference to IPersist on an aggregated object is counted on the
    // outer one.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
        // The base class answers for IUnknown and refuses the rest, so an interface added to this
        // class needs its own line above.
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        *clsid = CLSID_Plain;
        return S_OK;
    }
};

// Leaves the HRESULT untouched, so the factory has to hand in a success code for the object to be
// accepted.
CUnknown* WINAPI CreatePlain(LPUNKNOWN outer, HRESULT*) { return new PersistObject(outer); }
CUnknown* WINAPI CreateNullFailing(LPUNKNOWN, HRESULT* hr) {
    *hr = E_ACCESSDENIED;
    return nullptr;
}
// No object and no failure code either: the factory has to supply an error of its own, and the
// test expects E_OUTOFMEMORY.
CUnknown* WINAPI CreateNullSucceeding(LPUNKNOWN, HRESULT*) { return nullptr; }
CUnknown* WINAPI CreateObjectFailing(LPUNKNOWN outer, HRESULT* hr) {
    *hr = VFW_E_TYPE_NOT_ACCEPTED;
    // Hands back a live object together with a failure code. The factory then owns an object it
    // must not give out and has to destroy it.
    return new PersistObject(outer);
}

// Filled by each DllEntryPoint call in this program, including those of the registration tests, so
// a test that reads it must clear it first.
std::vector<std::pair<BOOL, CLSID>> g_initCalls;
void RecordInit(BOOL loading, const CLSID* clsid) { g_initCalls.emplace_back(loading, *clsid); }

const AMOVIESETUP_MEDIATYPE kInType = {&MEDIATYPE_Stream, &MEDIASUBTYPE_TestInput};
const AMOVIESETUP_MEDIATYPE kOutTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}, {&MEDIATYPE_Audio, &GUID_NULL}};
// The numbers before the last column are the lengths of the media type arrays, 1 for kInType and 2
// for kOutTypes, and must change with them. The second flag marks "Out" as the output pin.
const AMOVIESETUP_PIN kPins[] = {
    {L"In", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"", 1, &kInType},
    {L"Out", FALSE, TRUE, TRUE, FALSE, &CLSID_NULL, L"", 2, kOutTypes},
};
const AMOVIESETUP_FILTER kFilterSetup = {&CLSID_Plain, L"Plumbing Test Filter", MERIT_NORMAL, 2, kPins};

}  // namespace

// Defined outside the unnamed namespace because the server code links against this name and the
// count below. The order matters: the init routines are expected in table order. Only the first
// entry has filter setup data, so the others get class keys but no mapper entry.
CFactoryTemplate g_Templates[] = {
    {L"Plain", &CLSID_Plain, CreatePlain, RecordInit, &kFilterSetup},
    {L"NullFailing", &CLSID_NullFailing, CreateNullFailing, nullptr, nullptr},
    {L"NullSucceeding", &CLSID_NullSucceeding, CreateNullSucceeding, nullptr, nullptr},
    {L"ObjectFailing", &CLSID_ObjectFailing, CreateObjectFailing, RecordInit, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

namespace {

// Stands for an outer object that aggregates ours: counts what is forwarded to it.
struct FakeOuter : IUnknown {
    // Starts at one for the test that holds this object on its stack; a count back at 1 means that
    // the aggregated object left no reference behind.
    LONG refs = 1;
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
};

// The caller owns the returned reference and must release it, or DllCanUnloadNow keeps answering
// S_FALSE. On failure the result is null.
IClassFactory* GetFactory(REFCLSID clsid) {
    IClassFactory* factory = nullptr;
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros can only be used in functions
    // that return void.
    EXPECT_EQ(S_OK, DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    return factory;
}

TEST(ClassObjectTest, DllGetClassObjectAnswersByClassAndInterface) {
    struct Case {
        const char* name;
        const CLSID* clsid;
        const IID* iid;
        HRESULT result;
    };
    const Case cases[] = {
        {"factory of a listed class", &CLSID_Plain, &IID_IClassFactory, S_OK},
        {"IUnknown of a listed class", &CLSID_NullFailing, &IID_IUnknown, S_OK},
        {"class not in the table", &CLSID_Unknown, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"other interface of a listed class", &CLSID_Plain, &IID_IPersist, E_NOINTERFACE},
        {"other interface of an unknown class", &CLSID_Unknown, &IID_IPersist, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        void* pv = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.result, DllGetClassObject(*c.clsid, *c.iid, &pv)) << c.name;
        if (c.result == S_OK) {
            ASSERT_NE(nullptr, pv) << c.name;
            IClassFactory* factory = nullptr;
            EXPECT_EQ(S_OK, static_cast<IUnknown*>(pv)->QueryInterface(IID_IClassFactory,
                                                                       reinterpret_cast<void**>(&factory)));
            if (factory) factory->Release();
            static_cast<IUnknown*>(pv)->Release();
        } else {
            EXPECT_EQ(nullptr, pv) << c.name;
        }
    }
    EXPECT_EQ(E_POINTER, DllGetClassObject(CLSID_Plain, IID_IClassFactory, nullptr));
    EXPECT_EQ(S_OK, DllCanUnloadNow());
}

// When aggregating, only IUnknown may be asked for: the outer object needs the inner object's own
// IUnknown to control its lifetime. The same class and IID_IPersist succeed without an outer
// object.
TEST(ClassFactoryTest, CreateInstanceFollowsTheCreationFunctionsAnswer) {
    struct Case {
        const char* name;
        const CLSID* clsid;
        bool aggregated;
        const IID* iid;
        HRESULT result;
    };
    const Case cases[] = {
        {"plain object, its interface", &CLSID_Plain, false, &IID_IPersist, S_OK},
        {"plain object, IUnknown", &CLSID_Plain, false, &IID_IUnknown, S_OK},
        {"plain object lacks the interface", &CLSID_Plain, false, &IID_IBaseFilter, E_NOINTERFACE},
        {"aggregated, IUnknown", &CLSID_Plain, true, &IID_IUnknown, S_OK},
        {"aggregated, another interface", &CLSID_Plain, true, &IID_IPersist, E_NOINTERFACE},
        {"no object, failure code", &CLSID_NullFailing, false, &IID_IUnknown, E_ACCESSDENIED},
        {"no object, success code", &CLSID_NullSucceeding, false, &IID_IUnknown, E_OUTOFMEMORY},
        {"object with a failure code", &CLSID_ObjectFailing, false, &IID_IUnknown, VFW_E_TYPE_NOT_ACCEPTED},
    };
    for (const Case& c : cases) {
        IClassFactory* factory = GetFactory(*c.clsid);
        ASSERT_NE(nullptr, factory);
        FakeOuter outer;
        void* pv = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.result, factory->CreateInstance(c.aggregated ? &outer : nullptr, *c.iid, &pv)) << c.name;
        if (c.result == S_OK) {
            ASSERT_NE(nullptr, pv) << c.name;
            // For the aggregated case this pointer is the inner object's own IUnknown, so the
            // Release destroys the object and does not touch the outer count.
            static_cast<IUnknown*>(pv)->Release();
        } else {
            EXPECT_EQ(nullptr, pv) << c.name;
        }
        factory->Release();
        EXPECT_EQ(1, outer.refs) << c.name;
        // Refused objects must not live on.
        EXPECT_EQ(0, CUnknown::ObjectsActive()) << c.name;
    }
}

TEST(ClassFactoryTest, AggregatedObjectForwardsToItsOuterObject) {
    IClassFactory* factory = GetFactory(CLSID_Plain);
    ASSERT_NE(nullptr, factory);
    FakeOuter outer;
    IUnknown* inner = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    // The created object does not depend on its factory, which can go first.
    factory->Release();

    IPersist* persist = nullptr;
    // The query goes to the inner object's own IUnknown, which does know IPersist. The outer
    // object would have refused it.
    ASSERT_EQ(S_OK, inner->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)));
    EXPECT_EQ(2, outer.refs);  // the reference went to the outer object
    persist->Release();
    EXPECT_EQ(1, outer.refs);
    // The last reference on the inner object's own count; the outer object has no part in it.
    inner->Release();
    EXPECT_EQ(0, CUnknown::ObjectsActive());
}

TEST(ClassFactoryTest, CanUnloadOnlyWithNoObjectAndNoLock) {
    ASSERT_EQ(S_OK, DllCanUnloadNow());

    IClassFactory* factory = GetFactory(CLSID_Plain);
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "a factory is held";

    IUnknown* object = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
    // The lock belongs to the server and not to this factory, so it outlasts the Release on the
    // next line.
    factory->LockServer(TRUE);
    factory->Release();
    EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "an object lives and the server is locked";
    object->Release();
    EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "the server is locked";

    factory = GetFactory(CLSID_Plain);
    // Together with the lock taken through the first factory the count goes 1, 2, 1, 0. This
    // factory thus undoes a lock it did not take, and the count ends at zero for the tests that
    // follow.
    factory->LockServer(TRUE);
    factory->LockServer(FALSE);
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST(DllEntryPointTest, RecordsTheModuleAndRunsInitRoutinesOnAttachAndDetach) {
    HINSTANCE self = GetModuleHandleW(nullptr);
    g_initCalls.clear();
    EXPECT_TRUE(DllEntryPoint(self, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(self, g_hInst);
    EXPECT_TRUE(DllEntryPoint(self, DLL_PROCESS_DETACH, nullptr));
    // Detach runs the routines in table order too, not in reverse. The two entries with a null
    // routine are skipped.
    const std::vector<std::pair<BOOL, CLSID>> expected = {
        {TRUE, CLSID_Plain}, {TRUE, CLSID_ObjectFailing}, {FALSE, CLSID_Plain}, {FALSE, CLSID_ObjectFailing}};
    EXPECT_EQ(expected, g_initCalls);
}

// The registry and the filter mapper seen by this process.
class RegisterServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Records the module handle from which registration gets the path for InprocServer32. Here
        // that is the test program itself, which is why the test below compares with the program's
        // own path.
        DllEntryPoint(GetModuleHandleW(nullptr), DLL_PROCESS_ATTACH, nullptr);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    void TearDown() override {
        // Cleans up even after a failed assertion. It can follow a test that has already
        // unregistered, because removing missing entries succeeds, and it must come before COM is
        // shut down.
        AMovieDllRegisterServer2(FALSE);
        CoUninitialize();
    }
};

TEST_F(RegisterServerTest, WritesClassKeysAndTheMapperEntryThenRemovesThem) {
    ASSERT_EQ(S_OK, AMovieDllRegisterServer2(TRUE));

    WCHAR exePath[MAX_PATH];
    GetModuleFileNameW(nullptr, exePath, MAX_PATH);
    for (int i = 0; i < g_cTemplates; ++i) {
        const std::wstring classKey = ClassKeyName(*g_Templates[i].m_ClsID);
        EXPECT_EQ(std::wstring(g_Templates[i].m_Name), ReadRegString(HKEY_CLASSES_ROOT, classKey, L""));
        EXPECT_EQ(std::wstring(exePath), ReadRegString(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", L""));
        EXPECT_EQ(L"Both", ReadRegString(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", L"ThreadingModel"));
    }
    EXPECT_TRUE(MapperFinds(CLSID_Plain, {MEDIATYPE_Stream, MEDIASUBTYPE_TestInput}, MERIT_NORMAL));
    // Also asks for an output type, which the second entry of kOutTypes provides.
    EXPECT_TRUE(MapperFinds(CLSID_Plain, {MEDIATYPE_Stream, MEDIASUBTYPE_TestInput}, MERIT_NORMAL,
                            MediaTypePair{MEDIATYPE_Audio, GUID_NULL}));
    // The merit is a lower limit, so asking for one more than the registered value must miss the
    // filter.
    EXPECT_FALSE(MapperFinds(CLSID_Plain, {MEDIATYPE_Stream, MEDIASUBTYPE_TestInput}, MERIT_NORMAL + 1));
    // Audio PCM is listed only on the output pin, so it must not be found as an input type.
    EXPECT_FALSE(MapperFinds(CLSID_Plain, {MEDIATYPE_Audio, MEDIASUBTYPE_PCM}, MERIT_NORMAL));
    EXPECT_EQ(L"Plumbing Test Filter", MapperFriendlyName(CLSID_Plain));

    // Registering again replaces the entry: still exactly one.
    ASSERT_EQ(S_OK, AMovieDllRegisterServer2(TRUE));
    EXPECT_EQ(1, MapperCount(CLSID_Plain, {MEDIATYPE_Stream, MEDIASUBTYPE_TestInput}));

    ASSERT_EQ(S_OK, AMovieDllRegisterServer2(FALSE));
    for (int i = 0; i < g_cTemplates; ++i) {
        EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ClassKeyName(*g_Templates[i].m_ClsID))) << i;
    }
    // Searches with a merit far below MERIT_NORMAL, so a miss means that the entry is gone and not
    // merely ranked too low.
    EXPECT_FALSE(MapperFinds(CLSID_Plain, {MEDIATYPE_Stream, MEDIASUBTYPE_TestInput}, MERIT_DO_NOT_USE));
}

TEST_F(RegisterServerTest, UnregisteringWhatWasNeverRegisteredSucceeds) {
    // The first call brings the registry to a known empty state; the second is then certain to
    // find nothing to remove.
    ASSERT_EQ(S_OK, AMovieDllRegisterServer2(FALSE));
    EXPECT_EQ(S_OK, AMovieDllRegisterServer2(FALSE));
}

TEST_F(RegisterServerTest, UnregisteringRemovesClassKeysWithWhateverLiesBelowThem) {
    ASSERT_EQ(S_OK, AMovieDllRegisterServer2(TRUE));
    const std::wstring classKey = ClassKeyName(CLSID_ObjectFailing);
    // Creates keys on two levels, with a sibling next to them. Windows' RegDeleteKey refuses a key
    // that still has subkeys, so removal has to work from the bottom up.
    WriteRegString(HKEY_CLASSES_ROOT, classKey + L"\\Extra\\Deeper", L"Value", L"x");
    WriteRegString(HKEY_CLASSES_ROOT, classKey + L"\\Extra2", L"", L"y");
    ASSERT_EQ(S_OK, AMovieDllRegisterServer2(FALSE));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, classKey));
}

TEST_F(RegisterServerTest, UnregisteringRemovesClassKeysAlsoWhenTheMapperEntryIsAlreadyGone) {
    ASSERT_EQ(S_OK, AMovieDllRegisterServer2(TRUE));
    IFilterMapper2* mapper = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     reinterpret_cast<void**>(&mapper)));
    // Removes the entry behind the server's back, from the category in which the filter was
    // registered.
    EXPECT_EQ(S_OK, mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_Plain));
    mapper->Release();

    // The filter mapper has nothing left to remove, but that must neither stop the class keys from
    // being deleted nor turn the result into a failure.
    EXPECT_EQ(S_OK, AMovieDllRegisterServer2(FALSE));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ClassKeyName(CLSID_Plain)));
}

// Uses plain TEST because the fixture above initialises COM in SetUp, which would hide what is
// checked here.
TEST(RegisterServerWithoutComTest, InitialisesComForItselfAndLeavesItAsFound) {
    // regsvr32 may call without COM: the call must work, and leave no apartment behind.
    DllEntryPoint(GetModuleHandleW(nullptr), DLL_PROCESS_ATTACH, nullptr);
    EXPECT_EQ(S_OK, AMovieDllRegisterServer2(TRUE));
    EXPECT_EQ(S_OK, AMovieDllRegisterServer2(FALSE));
    // CoInitializeEx answers S_OK only for the first initialisation on a thread. Had one been left
    // behind, the answer would be S_FALSE, or an error if the threading model differed.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(S_OK, hr) << "an apartment was left initialised";
    // S_FALSE also counts as success and needs its own CoUninitialize, so the macro is used
    // instead of a comparison with S_OK.
    if (SUCCEEDED(hr)) CoUninitialize();
}

}  // namespace
