// Class table of a stand-in module that holds only the page, for builds without the filter.
#include "dshowbase/CFactoryTemplate.h"
#include "settings/NaloSoundDecoderProp.h"
#include "settings/PageGuid.h"

CFactoryTemplate g_Templates[] = {
    {L"NaloSoundDecoderProp", &CLSID_NaloSoundDecoderProp, NaloSoundDecoderProp::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
