/*
 * Accepts a media type by the contents of its format block, and carries an early end of stream in
 * m_completionPending, which ReportCompletion sets, Run delivers and ForgetCompletion drops.
 */
#include "winsupport/Pcm16InputPin.h"

#include <evcode.h>

#include "dshowbase/CBaseFilter.h"

namespace winsupport {

Pcm16InputPin::Pcm16InputPin(const TCHAR* objectName, CBaseFilter* filter, CCritSec* lock, const wchar_t* pinName)
    : CBaseInputPin(objectName, filter, lock, nullptr, pinName) {}

HRESULT Pcm16InputPin::CheckMediaType(const CMediaType* pmt) {
    // PCMWAVEFORMAT: the block must reach as far as the sample size that is read.
    if (pmt->majortype != MEDIATYPE_Audio || pmt->subtype != MEDIASUBTYPE_PCM ||
        pmt->formattype != FORMAT_WaveFormatEx || pmt->cbFormat < sizeof(PCMWAVEFORMAT) || !pmt->pbFormat)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The size check lets through a block that ends with wBitsPerSample, so the cbSize after it
    // must not be read here.
    return reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat)->wBitsPerSample == 16 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Takes no lock itself: the caller must hold the filter lock that guards the flag.
HRESULT Pcm16InputPin::Run(REFERENCE_TIME) {
    if (m_completionPending) m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
    m_completionPending = false;
    return S_OK;
}

void Pcm16InputPin::ReportCompletion() {
    CAutoLock lock(m_pLock);
    if (m_pFilter->State() == State_Running) m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
    else m_completionPending = true;
}

void Pcm16InputPin::ForgetCompletion() {
    CAutoLock lock(m_pLock);
    m_completionPending = false;
}

}  // namespace winsupport
