// The decoder filter's class identifier and the stream subtype it takes, defined once
// (filter/FilterGuids.cpp).
#pragma once

#include <windows.h>

// {A1E68BC8-7267-492E-9224-4521F5D08F4C}
extern const GUID CLSID_NaloAudioCodec;
// {7449413B-D1D9-4C93-A562-F3B40038A836}: the async file source's subtype for both file kinds
extern const GUID MEDIASUBTYPE_NaloSoundStream;
