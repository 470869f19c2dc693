#include "winsupport/Pcm16InputPin.h"

namespace winsupport {

Pcm16InputPin::Pcm16InputPin(const TCHAR* objectName, CBaseFilter* filter, CCritSec* lock, const wchar_t* pinName)
    : CBaseInputPin(objectName, filter, lock, nullptr, pinName) {}

HRESULT Pcm16InputPin::CheckMediaType(const CMediaType* pmt) {
    // PCMWAVEFORMAT: the block must reach as far as the sample size that is read.
    if (pmt->majortype != MEDIATYPE_Audio || pmt->subtype != MEDIASUBTYPE_PCM ||
        pmt->formattype != FORMAT_WaveFormatEx || pmt->cbFormat < sizeof(PCMWAVEFORMAT) || !pmt->pbFormat)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat)->wBitsPerSample == 16 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

}  // namespace winsupport
