// The input pin's pull side: holds the upstream IAsyncReader and the pin's own allocator,
// and runs the worker that fills samples and hands them on, one per free buffer.
//
// Locks: every client-side operation holds m_AccessLock through its wait for the worker,
// and is called with the filter's m_csFilter held (state changes, connections, seeks), so
// the order is m_csFilter, then m_AccessLock. The worker takes neither, nor does anything
// it calls out to: GetBuffer (the allocator's own lock), the reader's SyncRead (the
// reader's), the output pin's Receive downstream, the input pin's end of stream
// (m_csReceive, which Stop takes only after this worker has ended) and whatever the
// downstream filters call back on the worker's thread (the output pin's IMediaSeeking and
// its IPin queries, which use leaf locks of their own). dshowbase/LockOrder.h checks it.
#pragma once

#include <dshow.h>

#include "dshowbase/CAMThread.h"
#include "filter/StageClock.h"

class CBaseInputPin;

class PullReader : public CAMThread {
public:
    static constexpr DWORD REQUEST_PAUSE = 0;  // stop producing, keep the worker
    static constexpr DWORD REQUEST_RUN = 1;    // produce samples
    static constexpr DWORD REQUEST_EXIT = 2;   // end the worker

    // pin is the input pin this reader belongs to (not counted): its IMemInputPin gives the
    // allocator, its IPin takes the flushes and the end of stream.
    explicit PullReader(CBaseInputPin* pin);
    ~PullReader() override;

    // Takes the upstream pin's IAsyncReader and our pin's allocator.
    HRESULT Connect(IPin* upstream);
    // Ends the worker, then releases the reader and the allocator. Always S_OK.
    HRESULT Disconnect();
    virtual HRESULT DecideAllocator();
    // The held reader with a reference added for the caller, or null.
    IAsyncReader* GetReader();

    // Sizes and commits the allocator and starts the worker if there is none, then asks it
    // to produce.
    HRESULT StartThread();
    // E_UNEXPECTED without a worker; otherwise the worker has stopped producing on return.
    HRESULT PauseThread();
    // S_FALSE without a worker; otherwise the worker has ended and the allocator is
    // decommitted on return.
    HRESULT StopThread();

    // Around a change of position: flushes downstream and pauses a producing worker, and
    // returns the request that was current; ResumeAfterSeek restarts production after it.
    DWORD PauseForSeek();
    HRESULT ResumeAfterSeek(DWORD requestCode);

    DWORD ThreadProc() override;

    // What the owner supplies.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual void OnReaderError(HRESULT result) = 0;
    // S_FALSE: nothing to deliver, the stream has ended before this sample.
    virtual HRESULT FillSample(IAsyncReader* reader, IMediaSample* sample, bool& more) = 0;
    virtual HRESULT DeliverSample(IMediaSample* sample) = 0;

    DWORD RequestState() const { return m_State; }
    IMemAllocator* Allocator() const { return m_pAlloc; }
    // The worker's stage clock (empty unless the build counts stages): the fill's calls out
    // lap it too, on the worker.
    StageClock& Stages() { return m_Stages; }

protected:
    // The sample loop, on the worker.
    void Process();
    // The next empty sample: S_OK, S_FALSE when a request came before a buffer was free, or
    // the allocator's failure.
    HRESULT WaitForBuffer(IMediaSample** sample);
    // The longest wait between two tries for a buffer held downstream.
    static constexpr DWORD MAX_BUFFER_RETRY_MS = 8;
    // Gives back whatever the reader still has queued for us.
    void CleanupCancelled();

    IAsyncReader* m_pReader = nullptr;  // counted
    volatile DWORD m_State = REQUEST_EXIT;
    IMemAllocator* m_pAlloc = nullptr;  // counted
    CBaseInputPin* m_pPin;
    [[no_unique_address]] StageClock m_Stages;  // written by the worker alone
};
