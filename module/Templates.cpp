// The module's creatable classes: the decoder filter and its property page.
#include "dshowbase/CFactoryTemplate.h"
#include "filter/FilterGuids.h"
#include "filter/NaloAudioCodec.h"
#include "module/FilterSetup.h"
#include "page/NaloSoundDecoderProp.h"
#include "page/PageGuid.h"

CFactoryTemplate g_Templates[] = {
    {L"NaloAudioCodec", &CLSID_NaloAudioCodec, NaloAudioCodec::CreateInstance, nullptr, &NaloAudioCodecSetup},
    {L"NaloSoundDecoderProp", &CLSID_NaloSoundDecoderProp, NaloSoundDecoderProp::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
