// A stand-in class table with the module's two class identifiers, for testing the module's
// exports and registration while the filter or the page is not built yet.
#include <windows.h>

#include "dshowbase/CFactoryTemplate.h"
#include "module/FilterSetup.h"
#include "module/Guids.h"

namespace {

template <const CLSID* Clsid>
class StandIn : public IPersist, public CUnknown {
public:
    explicit StandIn(IUnknown* outer) : CUnknown(TEXT("StandIn"), outer) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = *Clsid;
        return S_OK;
    }
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT*) { return new StandIn(outer); }
};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {L"NaloAudioCodec", &CLSID_NaloAudioCodec, StandIn<&CLSID_NaloAudioCodec>::CreateInstance, nullptr,
     &NaloAudioCodecSetup},
    {L"NaloSoundDecoderProp", &CLSID_NaloSoundDecoderProp, StandIn<&CLSID_NaloSoundDecoderProp>::CreateInstance,
     nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
