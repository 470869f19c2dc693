// The loop settings page's class identifier, defined once (page/PageGuid.cpp).
#pragma once

#include <windows.h>

// {92DAC558-8B8A-44BF-A518-FEF30F5ABF0B}
extern const GUID CLSID_NaloSoundDecoderProp;
