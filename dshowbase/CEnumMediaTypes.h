// IEnumMediaTypes over a pin's GetMediaType(0, 1, ...), asked afresh at every step so the
// list follows the pin (an output pin's types appear once its input is connected).
#pragma once

#include <dshow.h>

#include "dshowbase/CEnumItems.h"

class CBasePin;

class CEnumMediaTypes final
    : public CEnumItems<CEnumMediaTypes, IEnumMediaTypes, IID_IEnumMediaTypes, AM_MEDIA_TYPE*, CBasePin> {
public:
    // Holds a reference on the pin (that is, on its filter) for its whole life.
    CEnumMediaTypes(CBasePin* pin, ULONG position);

    // Each type handed out is CoTaskMemAlloc'd with its format block; the caller frees it
    // (DeleteMediaType).
    bool Fetch(ULONG& position, AM_MEDIA_TYPE** type);
    // As far as the pin has types; S_FALSE when the end came first.
    STDMETHODIMP Skip(ULONG count) override;
};
