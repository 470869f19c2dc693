#include "PullReader.h"

#include "dshowbase/CBaseInputPin.h"

PullReader::PullReader(CBaseInputPin* pin) : m_pPin(pin) {}

PullReader::~PullReader() { Disconnect(); }

HRESULT PullReader::Connect(IPin* upstream) {
    CAutoLock lock(&m_AccessLock);
    if (m_pReader) return VFW_E_ALREADY_CONNECTED;
    if (!upstream) return E_POINTER;
    HRESULT hr = upstream->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&m_pReader));
    if (FAILED(hr)) {
        m_pReader = nullptr;
        return hr;
    }
    hr = DecideAllocator();
    if (FAILED(hr)) {
        Disconnect();
        return hr;
    }
    return S_OK;
}

HRESULT PullReader::DecideAllocator() { return m_pPin->GetAllocator(&m_pAlloc); }

HRESULT PullReader::Disconnect() {
    CAutoLock lock(&m_AccessLock);
    StopThread();
    if (m_pReader) {
        m_pReader->Release();
        m_pReader = nullptr;
    }
    if (m_pAlloc) {
        m_pAlloc->Release();
        m_pAlloc = nullptr;
    }
    return S_OK;
}

IAsyncReader* PullReader::GetReader() {
    CAutoLock lock(&m_AccessLock);
    if (m_pReader) m_pReader->AddRef();
    return m_pReader;
}

HRESULT PullReader::StartThread() {
    CAutoLock lock(&m_AccessLock);
    if (!m_pAlloc || !m_pReader) return E_UNEXPECTED;
    if (!ThreadExists()) {
        ALLOCATOR_PROPERTIES request{};
        HRESULT hr = DecideBufferSize(m_pAlloc, &request);
        if (FAILED(hr)) return hr;
        hr = m_pAlloc->Commit();
        if (FAILED(hr)) return hr;
        if (!Create()) {
            m_pAlloc->Decommit();
            return E_FAIL;
        }
    }
    m_State = REQUEST_RUN;
    return static_cast<HRESULT>(CallWorker(REQUEST_RUN));
}

// The pause and the stop go through even when the reader refuses to flush: the worker only
// reads synchronously, so the flush is a courtesy, while a worker left running would fill
// during a change of position or outlive the reader.
HRESULT PullReader::PauseThread() {
    CAutoLock lock(&m_AccessLock);
    if (!ThreadExists()) return E_UNEXPECTED;
    bool flushed = SUCCEEDED(m_pReader->BeginFlush());
    m_State = REQUEST_PAUSE;
    HRESULT hr = static_cast<HRESULT>(CallWorker(REQUEST_PAUSE));
    if (flushed) m_pReader->EndFlush();
    return hr;
}

// No decommit before the worker has ended: a worker waiting for a buffer sees the request
// by itself (WaitForBuffer), and a decommit that meets the system allocator's GetBuffer
// between its count of waiters and its wait can leave that wait on a closed handle.
HRESULT PullReader::StopThread() {
    CAutoLock lock(&m_AccessLock);
    if (!ThreadExists()) return S_FALSE;
    bool flushed = SUCCEEDED(m_pReader->BeginFlush());
    m_State = REQUEST_EXIT;
    CallWorker(REQUEST_EXIT);
    if (flushed) m_pReader->EndFlush();
    Close();
    if (m_pAlloc) m_pAlloc->Decommit();
    return S_OK;
}

DWORD PullReader::PauseForSeek() {
    CAutoLock lock(&m_AccessLock);
    DWORD previous = m_State;
    if (previous == REQUEST_RUN) {
        // The flush frees a worker blocked downstream, in Receive or waiting for its buffer.
        m_pPin->BeginFlush();
        PauseThread();
        m_pPin->EndFlush();
    }
    return previous;
}

HRESULT PullReader::ResumeAfterSeek(DWORD requestCode) {
    CAutoLock lock(&m_AccessLock);
    if (requestCode == REQUEST_RUN) return StartThread();
    return S_OK;
}

DWORD PullReader::ThreadProc() {
    for (;;) {
        DWORD request = GetRequest();
        if (request == REQUEST_EXIT) {
            m_Stages.AddWorkerCpu();
            Reply(S_OK);
            return 0;
        }
        if (request == REQUEST_RUN) {
            Reply(S_OK);
            Process();
        } else if (request == REQUEST_PAUSE) {
            Reply(S_OK);
        } else {
            Reply(static_cast<DWORD>(E_INVALIDARG));
        }
        m_pReader->BeginFlush();
        CleanupCancelled();
        m_pReader->EndFlush();
    }
}

void PullReader::Process() {
    using stagecounters::Stage;
    m_Stages.Start();
    bool firstSample = true;
    bool more = true;
    for (;;) {
        if (CheckRequest(nullptr)) return;

        IMediaSample* sample = nullptr;
        HRESULT hr = WaitForBuffer(&sample);
        if (hr == S_FALSE) return;  // a request came first
        if (FAILED(hr)) {
            OnReaderError(hr);
            return;
        }
        if (firstSample) {
            sample->SetDiscontinuity(TRUE);
            firstSample = false;
        }
        lockorder::CallingOut("IAsyncReader::SyncRead");
        hr = FillSample(m_pReader, sample, more);
        m_Stages.Lap(Stage::ENGINE);
        if (FAILED(hr)) {
            sample->Release();
            OnReaderError(hr);
            return;
        }
        if (hr == S_FALSE) {
            // The stop position was reached before this buffer: nothing to deliver.
            sample->Release();
            m_pPin->EndOfStream();
            m_Stages.Lap(Stage::END_OF_STREAM);
            return;
        }
        hr = DeliverSample(sample);
        m_Stages.Lap(Stage::DELIVER);
        sample->Release();
        m_Stages.Lap(Stage::RELEASE);
        if (hr == S_OK) {
            if (more) continue;
            m_pPin->EndOfStream();
            m_Stages.Lap(Stage::END_OF_STREAM);
            return;
        }
        // Downstream wants no more (S_FALSE) or failed: production stops either way.
        if (FAILED(hr)) OnReaderError(hr);
        return;
    }
}

// The one buffer may still be held downstream. Rather than block in GetBuffer, which only
// a decommit could end, the worker asks without waiting and, while none is free, waits on
// the request event: a pause or a stop is then seen at once, with the buffer still out.
HRESULT PullReader::WaitForBuffer(IMediaSample** sample) {
    DWORD retryMs = 1;
    for (;;) {
        lockorder::CallingOut("IMemAllocator::GetBuffer");
        HRESULT hr = m_pAlloc->GetBuffer(sample, nullptr, nullptr, AM_GBF_NOWAIT);
        m_Stages.Lap(stagecounters::Stage::GET_BUFFER);
        if (hr != VFW_E_TIMEOUT) return hr;
        const DWORD waited = WaitForSingleObject(GetRequestHandle(), retryMs);
        m_Stages.Lap(stagecounters::Stage::BUFFER_WAIT);
        if (waited == WAIT_OBJECT_0) return S_FALSE;
        if (retryMs < MAX_BUFFER_RETRY_MS) retryMs *= 2;
    }
}

void PullReader::CleanupCancelled() {
    for (;;) {
        IMediaSample* sample = nullptr;
        DWORD_PTR user = 0;
        m_pReader->WaitForNext(0, &sample, &user);
        if (!sample) return;
        sample->Release();
    }
}
