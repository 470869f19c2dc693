// Our decoder between the test source and the test sink, driven without a graph in the
// order a graph uses: downstream first for every state change.
#pragma once

#include <chrono>

#include "tests/support/chain/FilterTest.h"
#include "tests/support/common/ComPtr.h"
#include "tests/support/filters/DecoderChain.h"
#include "tests/support/filters/MemorySource.h"
#include "tests/support/filters/RecordingSink.h"

class MemoryChainTest : public FilterTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A source for file; the decoder's input is connected to it by the source pin's Connect.
    HRESULT ConnectInput(std::vector<std::uint8_t> file);
    HRESULT ConnectOutput();

    void Pause();
    void Run();
    void Stop();
    // Waits for end of stream (false at the deadline).
    bool WaitForEnd(DWORD milliseconds = 10000) {
        return m_Sink->WaitForEndOfStream(std::chrono::milliseconds(milliseconds));
    }
    // Seeks the decoder's output pin to an absolute start.
    HRESULT SeekTo(REFERENCE_TIME start) { return m_Chain.SeekTo(start); }
    ComPtr<IMediaSeeking> Seeking() { return m_Chain.OutputSeeking(); }

    graphtest::DecoderChainOf<testsupport::MemorySource, testsupport::RecordingSink> m_Chain;
    // The chain's filters under the names the tests use.
    ComPtr<IBaseFilter>& m_Decoder = m_Chain.decoder;
    ComPtr<testsupport::MemorySource>& m_Source = m_Chain.source;
    ComPtr<testsupport::RecordingSink>& m_Sink = m_Chain.sink;
    NaloAudioCodec* m_Codec = nullptr;
};
