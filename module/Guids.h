// The module's three identifiers, defined once (module/Guids.cpp).
#pragma once

#include <windows.h>

// {A1E68BC8-7267-492E-9224-4521F5D08F4C}
extern const GUID CLSID_NaloAudioCodec;
// {92DAC558-8B8A-44BF-A518-FEF30F5ABF0B}
extern const GUID CLSID_NaloSoundDecoderProp;
// {7449413B-D1D9-4C93-A562-F3B40038A836}: the async file source's subtype for both file kinds
extern const GUID MEDIASUBTYPE_NaloSoundStream;
