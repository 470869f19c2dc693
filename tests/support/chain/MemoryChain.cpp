/*
 * Connects, drives and dismantles a source, decoder and sink without a graph manager. The source
 * exists only once ConnectInput has run, so the state changes skip it until then.
 */
#include "tests/support/chain/MemoryChain.h"

#include "filter/DecoderInputPin.h"

void MemoryChainTest::SetUp() {
    FilterTest::SetUp();
    CreateDecoder(m_Decoder, m_Codec);
    m_Sink = testsupport::RecordingSink::Create();
}

void MemoryChainTest::TearDown() {
    if (m_Decoder) {
        // Base-class pins refuse to disconnect while their filter is not stopped. Disconnect acts
        // on one pin only, so both ends of each connection are told.
        Stop();
        ComPtr<IPin> input = Pin(m_Decoder.Get(), 0);
        ComPtr<IPin> output = Pin(m_Decoder.Get(), 1);
        m_Sink->InputPin()->Disconnect();
        output->Disconnect();
        input->Disconnect();
        if (m_Source) m_Source->OutputPin()->Disconnect();
    }
    // The filters go before the base tear-down, which removes the settings backend and
    // uninitializes COM.
    m_Decoder.Reset();
    m_Source.Reset();
    m_Sink.Reset();
    FilterTest::TearDown();
}

HRESULT MemoryChainTest::ConnectInput(std::vector<std::uint8_t> file) {
    m_Source = testsupport::MemorySource::Create(std::move(file));
    return m_Source->OutputPin()->Connect(Pin(m_Decoder.Get(), 0).Get(), nullptr);
}

HRESULT MemoryChainTest::ConnectOutput() { return Pin(m_Decoder.Get(), 1)->Connect(m_Sink->InputPin(), nullptr); }

void MemoryChainTest::Pause() {
    m_Sink->Pause();
    m_Decoder->Pause();
    if (m_Source) m_Source->Pause();
}

void MemoryChainTest::Run() {
    m_Sink->Run(0);
    m_Decoder->Run(0);
    if (m_Source) m_Source->Run(0);
}

void MemoryChainTest::Stop() {
    m_Sink->Stop();
    m_Decoder->Stop();
    if (m_Source) m_Source->Stop();
}
