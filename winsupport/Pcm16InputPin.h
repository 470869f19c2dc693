// The input pin of our own sinks (the tests' recording sink, the player's WAV writer, the
// graph benchmark's null renderer): it takes 16-bit PCM in a WAVEFORMATEX block and nothing
// else, the one type the decoder delivers.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "dshowbase/CBaseInputPin.h"

namespace winsupport {

class Pcm16InputPin : public CBaseInputPin {
public:
    Pcm16InputPin(const TCHAR* objectName, CBaseFilter* filter, CCritSec* lock, const wchar_t* pinName);

    HRESULT CheckMediaType(const CMediaType* pmt) final;
};

}  // namespace winsupport
