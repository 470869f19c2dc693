// The filter part of our own 16-bit PCM sinks: one input pin, which the derived class holds
// and builds on Pcm16InputPin, the lock that pin and filter share, and for a sink that shows
// itself as a renderer the flag that makes the graph count its end of stream.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "dshowbase/CBaseFilter.h"
#include "winsupport/Pcm16InputPin.h"

namespace winsupport {

class PcmSinkFilter : public CBaseFilter, public IAMFilterMiscFlags {
public:
    enum class Role {
        Plain,     // an input pin and no more
        Renderer,  // flagged a renderer (IAMFilterMiscFlags)
    };

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pInput : nullptr; }
    IPin* InputPin() { return m_pInput; }
    bool IsRenderer() const { return m_role == Role::Renderer; }

protected:
    // input is the derived class's own pin, built after this part on m_filterLock; only its
    // address is kept here.
    PcmSinkFilter(const TCHAR* objectName, REFCLSID clsid, Role role, Pcm16InputPin* input);

    CCritSec m_filterLock;

private:
    const Role m_role;
    Pcm16InputPin* const m_pInput;  // not counted: a member of the derived class
};

}  // namespace winsupport
