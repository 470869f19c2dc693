// The input pin of our own sinks (the tests' recording sink, the player's WAV writer, the
// graph benchmark's null renderer): it takes 16-bit PCM in a WAVEFORMATEX block and nothing
// else, the one type the decoder delivers. For a sink that is a renderer it reports the end
// of the stream to the graph as renderers do.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "dshowbase/CBaseInputPin.h"

namespace winsupport {

class Pcm16InputPin : public CBaseInputPin {
public:
    Pcm16InputPin(const TCHAR* objectName, CBaseFilter* filter, CCritSec* lock, const wchar_t* pinName);

    HRESULT CheckMediaType(const CMediaType* pmt) final;
    // Reports an end of stream that came before Run.
    HRESULT Run(REFERENCE_TIME start) override;

protected:
    // A renderer's end of stream: EC_COMPLETE to the graph now while running, else once Run
    // comes, since the graph takes it only then and a stream may well end during the pause
    // that precedes Run.
    void ReportCompletion();
    // A flush or a stop: an end of stream not yet reported is forgotten.
    void ForgetCompletion();

private:
    bool m_completionPending = false;  // under the filter lock
};

}  // namespace winsupport
