// The module's creatable classes: the decoder filter and its property page, the Media
// Foundation byte-stream handler and the shell's property handler.
#include "dshowbase/CFactoryTemplate.h"
#include "filter/FilterGuids.h"
#include "filter/NaloAudioCodec.h"
#include "mfsource/MfSourceGuids.h"
#include "mfsource/NaloByteStreamHandler.h"
#include "mfsource/NaloPropertyHandler.h"
#include "module/FilterSetup.h"
#include "page/NaloSoundDecoderProp.h"
#include "page/PageGuid.h"

CFactoryTemplate g_Templates[] = {
    {L"NaloAudioCodec", &CLSID_NaloAudioCodec, NaloAudioCodec::CreateInstance, nullptr, &NaloAudioCodecSetup},
    {L"NaloSoundDecoderProp", &CLSID_NaloSoundDecoderProp, NaloSoundDecoderProp::CreateInstance, nullptr, nullptr},
    {L"NaloByteStreamHandler", &CLSID_NaloByteStreamHandler, mfsource::NaloByteStreamHandler::CreateInstance, nullptr,
     nullptr},
    {L"NaloPropertyHandler", &CLSID_NaloPropertyHandler, mfsource::NaloPropertyHandler::CreateInstance, nullptr,
     nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
