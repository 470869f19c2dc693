// IEnumPins over a filter's GetPin(0..GetPinCount()-1).
#pragma once

#include <dshow.h>

#include "dshowbase/CEnumItems.h"

class CBaseFilter;

class CEnumPins final : public CEnumItems<CEnumPins, IEnumPins, IID_IEnumPins, IPin*, CBaseFilter> {
public:
    // Holds a reference on filter for its whole life.
    CEnumPins(CBaseFilter* filter, ULONG position);

    // The next pin there is, with a reference for the caller.
    bool Fetch(ULONG& position, IPin** pin);
    // Too far: S_FALSE with the position where it was, as enumerators of the platform do.
    STDMETHODIMP Skip(ULONG count) override;
};
