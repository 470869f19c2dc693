// The calls a buffer's fill makes out of the engine, each timed as a stage on the worker's
// clock: a reader, a sample and a block decoding that forward to the real ones unchanged.
// The benchmark build hands them to the engine; the engine's time between them is its own.
#pragma once

#include <dshow.h>

#include "engine/BlockDecoding.h"
#include "filter/StageClock.h"

class StageTimedReader {
public:
    StageTimedReader(IAsyncReader* reader, StageClock& clock) : m_reader(reader), m_clock(clock) {}

    HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
        m_clock.Lap(stagecounters::Stage::ENGINE);
        const HRESULT hr = m_reader->SyncRead(position, length, buffer);
        m_clock.Lap(stagecounters::Stage::SYNC_READ);
        return hr;
    }

private:
    IAsyncReader* m_reader;
    StageClock& m_clock;
};

class StageTimedSample {
public:
    StageTimedSample(IMediaSample* sample, StageClock& clock) : m_sample(sample), m_clock(clock) {}

    HRESULT SetDiscontinuity(BOOL discontinuity) {
        m_clock.Lap(stagecounters::Stage::ENGINE);
        return Timed(m_sample->SetDiscontinuity(discontinuity));
    }
    HRESULT SetActualDataLength(long length) {
        m_clock.Lap(stagecounters::Stage::ENGINE);
        return Timed(m_sample->SetActualDataLength(length));
    }
    HRESULT GetPointer(BYTE** buffer) {
        m_clock.Lap(stagecounters::Stage::ENGINE);
        return Timed(m_sample->GetPointer(buffer));
    }
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
        m_clock.Lap(stagecounters::Stage::ENGINE);
        return Timed(m_sample->SetTime(start, end));
    }

private:
    HRESULT Timed(HRESULT hr) {
        m_clock.Lap(stagecounters::Stage::SAMPLE);
        return hr;
    }

    IMediaSample* m_sample;
    StageClock& m_clock;
};

// The decoder itself, as the engine calls it when it is given no decoding. The filter makes
// it before its pins, so the input pin's clock is handed over at connection.
class StageTimedDecoding final : public engine::BlockDecoding {
public:
    void TimeOn(StageClock& clock) { m_clock = &clock; }

    void DecodeBlocks(sound::SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source,
                      std::uint8_t* destination) override {
        m_clock->Lap(stagecounters::Stage::ENGINE);
        decoder.DecodeBlocks(n, source, destination);
        m_clock->Lap(stagecounters::Stage::DECODE);
    }

private:
    StageClock* m_clock = nullptr;
};
