/*
 * Serves a byte vector as a DirectShow stream source. The pin offers the filter's stream subtypes
 * and hands out its inner reader for IAsyncReader, which answers SyncRead from m_File. Switches
 * and counters live in the filter, where the test sets or reads them and the pin and reader use
 * them. HoldDataReads and SyncRead meet through two events: one gates the reads, the other tells
 * the test that a read has reached the closed gate.
 */
#include "MemorySource.h"

#include <cstring>

#include "module/Guids.h"

MemorySourcePin::MemorySourcePin(MemorySource* filter, CCritSec* lock)
    : CBasePin(TEXT("MemorySourcePin"), filter, lock, nullptr, L"Output", PINDIR_OUTPUT),
      m_pSource(filter),
      m_Reader(this) {}

STDMETHODIMP MemorySourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IAsyncReader) {
        if (!m_pSource->m_OfferAsyncReader) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return GetInterface(reinterpret_cast<IUnknown*>(static_cast<IAsyncReader*>(&m_Reader)), ppv);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT MemorySourcePin::CheckMediaType(const CMediaType* pmt) {
    return pmt->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
}

HRESULT MemorySourcePin::GetMediaType(int position, CMediaType* pmt) {
    // VFW_S_NO_MORE_ITEMS is a success code, so a caller must compare with S_OK; SUCCEEDED would
    // take the end of the list for a type.
    if (position < 0 || static_cast<size_t>(position) >= m_pSource->m_Subtypes.size()) return VFW_S_NO_MORE_ITEMS;
    pmt->SetType(&MEDIATYPE_Stream);
    pmt->SetSubtype(&m_pSource->m_Subtypes[static_cast<size_t>(position)]);
    return S_OK;
}

// Request is not implemented, so no read can be queued and the answer is an immediate timeout,
// whatever the wait asked for.
STDMETHODIMP MemorySourcePin::Reader::WaitForNext(DWORD, IMediaSample** sample, DWORD_PTR* user) {
    if (sample) *sample = nullptr;
    if (user) *user = 0;
    return VFW_E_TIMEOUT;
}

STDMETHODIMP MemorySourcePin::Reader::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    ++m_pPin->m_pSource->m_SyncReads;
    // The start of the read decides: one from 40 that runs past 48 is not held. The wait of 0
    // tests the gate first, so m_ReadHeld is set only when the read is about to block.
    if (position >= 48) {
        if (WaitForSingleObject(m_pPin->m_pSource->m_DataReadsOpen, 0) != WAIT_OBJECT_0) {
            SetEvent(m_pPin->m_pSource->m_ReadHeld);
            WaitForSingleObject(m_pPin->m_pSource->m_DataReadsOpen, INFINITE);
        }
    }
    const auto& file = m_pPin->m_pSource->m_File;
    if (position < 0 || length < 0) return E_INVALIDARG;
    if (static_cast<unsigned long long>(position) >= file.size()) return S_FALSE;
    size_t available = file.size() - static_cast<size_t>(position);
    // With a file of 100 bytes, position 90 and length 20, available is 10: 10 bytes are copied
    // and the answer is S_FALSE.
    size_t count = static_cast<size_t>(length) < available ? static_cast<size_t>(length) : available;
    std::memcpy(buffer, file.data() + position, count);
    return count == static_cast<size_t>(length) ? S_OK : S_FALSE;
}

STDMETHODIMP MemorySourcePin::Reader::Length(LONGLONG* total, LONGLONG* available) {
    if (total) *total = static_cast<LONGLONG>(m_pPin->m_pSource->m_File.size());
    if (available) *available = static_cast<LONGLONG>(m_pPin->m_pSource->m_File.size());
    return S_OK;
}

STDMETHODIMP MemorySourcePin::Reader::BeginFlush() {
    ++m_pPin->m_pSource->m_ReaderFlushes;
    return m_pPin->m_pSource->m_BeginFlushResult;
}

STDMETHODIMP MemorySourcePin::Reader::EndFlush() { return S_OK; }

MemorySource::MemorySource(std::vector<std::uint8_t> file)
    : CBaseFilter(TEXT("MemorySource"), nullptr, &m_Lock, GUID_NULL),
      m_File(std::move(file)),
      m_Subtypes{MEDIASUBTYPE_NaloSoundStream},
      m_DataReadsOpen(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      m_ReadHeld(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_Pin(this, &m_Lock) {}

MemorySource::~MemorySource() {
    CloseHandle(m_DataReadsOpen);
    CloseHandle(m_ReadHeld);
}

CBasePin* MemorySource::GetPin(int n) { return n == 0 ? &m_Pin : nullptr; }

void MemorySource::HoldDataReads(bool hold) {
    if (hold) {
        ResetEvent(m_DataReadsOpen);
    } else {
        SetEvent(m_DataReadsOpen);
    }
}
