#include "FilterSetup.h"

#include <dshow.h>

#include "filter/FilterGuids.h"

namespace {

const AMOVIESETUP_MEDIATYPE kInputType = {&MEDIATYPE_Stream, &MEDIASUBTYPE_NaloSoundStream};
const AMOVIESETUP_MEDIATYPE kOutputType = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};

// The names the mapper knows the pins by; the running pins carry other names.
const AMOVIESETUP_PIN kPins[] = {
    {L"Audio Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"", 1, &kInputType},
    {L"Audio Output ", FALSE, TRUE, TRUE, FALSE, &CLSID_NULL, L"", 1, &kOutputType},
};

}  // namespace

const AMOVIESETUP_FILTER NaloAudioCodecSetup = {&CLSID_NaloAudioCodec, L"Nalo Audio Decoder", MERIT_NORMAL, 2, kPins};
