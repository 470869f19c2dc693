// Template members of PlaybackEngine: the parts that call the reader and the sample.
#pragma once

#include <algorithm>

#include "sound/MediaTime.h"

namespace engine {

template <class Reader, class ChooseSetup>
Result PlaybackEngine::ConnectStream(Reader* reader, ChooseSetup&& chooseSetup) {
    if (reader == nullptr) {
        m_Decoder.Clear();
        return RESULT_UNEXPECTED;
    }

    // Zeroed buffers, and anything short of a full read refuses: a truncated file must
    // not be taken for a header.
    std::uint8_t first4[4] = {};
    if (reader->SyncRead(0, sizeof first4, first4) != RESULT_OK) return RefuseStream();
    const sound::SoundFileKind kind = sound::RecogniseSoundFile(first4);
    if (kind == sound::SoundFileKind::None) return RefuseStream();

    std::uint8_t header[sound::STREAM_DESCRIPTOR_BYTES] = {};
    if (reader->SyncRead(0, sizeof header, header) != RESULT_OK) return RefuseStream();
    const bool loaded = kind == sound::SoundFileKind::BgmStream ? m_Decoder.LoadBgmStreamHeader(header)
                                                                : m_Decoder.LoadSeWaveHeader(header);
    // A stream without blocks or a rate is refused like a bad header.
    if (!loaded || m_Decoder.PlaybackFault() != sound::DescriptorFault::None) return RefuseStream();

    m_Decoder.DeriveWaveFormat(m_wfxOutput);
    SetUpStream(chooseSetup(static_cast<const PlaybackEngine&>(*this)));
    return RESULT_OK;
}

template <class Reader, class Sample>
Result PlaybackEngine::FillSample(Reader* reader, Sample* sample, bool& more) {
    if (reader == nullptr || sample == nullptr) return RESULT_POINTER;

    const sound::StreamDescriptor& stream = m_Decoder.descriptor;
    const std::uint32_t loopBase = LoopBase();

    // What is left before the stop position; nothing at all once it is reached.
    const MediaTime stop = m_Host.GetStopPosition();
    const MediaTime position = CurrentPosition();
    const MediaTime untilStop = stop == NO_STOP ? NO_STOP : (stop > position ? stop - position : 0);
    if (untilStop == 0) {
        more = false;
        sample->SetActualDataLength(0);
        return RESULT_FALSE;
    }

    // Stamps keep rising across forced passes as they do across counted ones: a pass
    // stamped from the loop base's time again would lie in the renderer's past, and an
    // audio renderer throws late samples away, so an endless loop would race silently
    // through its passes. Each return to the loop base is still marked.
    const MediaTime start = m_rtNextSample;
    if (m_ForceLoop && m_CurrentBlock == loopBase) sample->SetDiscontinuity(1);

    const std::uint32_t first = m_CurrentBlock;
    if (first >= stream.blockCount) return RESULT_UNEXPECTED;  // nothing left in this stream

    // Compared as a count left rather than first + m_BlocksPerBuffer, which could wrap.
    const std::uint32_t left = stream.blockCount - first;
    const std::uint32_t perBuffer = m_BlocksPerBuffer != 0 ? m_BlocksPerBuffer : 1;
    std::uint32_t n;
    if (perBuffer < left) {
        n = perBuffer;
        m_CurrentBlock = first + n;
    } else {
        n = left;  // this buffer ends a pass
        if (!(HasLoopPoint() && m_ForceLoop) && m_LoopPasses >= m_LoopCount) more = false;
        m_CurrentBlock = loopBase;
        if (m_LoopPasses < INT32_MAX) ++m_LoopPasses;
    }

    const std::uint32_t readBytes = m_Decoder.FileBytes(n);
    const std::uint32_t offset = m_Decoder.FileBytes(first) + stream.dataOffset;
    std::uint32_t outBytes = m_Decoder.OutputBytes(n);
    MediaTime length = m_Decoder.BlocksToMediaTime(n);
    if (untilStop < length) {
        // The stop falls in this buffer: it ends after the last frame that starts before it.
        const std::uint32_t frames = FramesStartingWithin(untilStop);
        outBytes = std::min<std::uint32_t>(outBytes, frames * m_wfxOutput.nBlockAlign);
        length = sound::FramesToMediaTime(frames, m_wfxOutput.nSamplesPerSec);
        more = false;
    }

    Result result = sample->SetActualDataLength(static_cast<std::int32_t>(outBytes));
    if (Failed(result)) return result;
    std::uint8_t* out = nullptr;
    result = sample->GetPointer(&out);
    if (Failed(result)) return result;
    if (out == nullptr) return RESULT_POINTER;

    std::uint8_t* const blocks = ReadRoom(readBytes);
    if (blocks == nullptr) return RESULT_OUTOFMEMORY;
    // Zeroed, so the part a short read leaves unwritten decodes as silence.
    std::fill_n(blocks, readBytes, std::uint8_t{0});
    result = reader->SyncRead(static_cast<std::int64_t>(offset), static_cast<std::int32_t>(readBytes), blocks);
    if (Failed(result)) return result;  // a short read still counts as success

    if (m_BlockDecoding != nullptr) {
        m_BlockDecoding->DecodeBlocks(m_Decoder, static_cast<std::int32_t>(n), blocks, out);
    } else {
        m_Decoder.DecodeBlocks(static_cast<std::int32_t>(n), blocks, out);
    }

    // Stamps are the running sum of each buffer's own length, at the playback rate.
    const MediaTime end = detail::AddClamped(start, length);
    m_rtNextSample = end;
    m_rtPlayed = detail::AddClamped(m_rtPlayed, length);
    MediaTime stampStart = Stamp(start);
    MediaTime stampEnd = Stamp(end);
    sample->SetTime(&stampStart, &stampEnd);
    return RESULT_OK;
}

}  // namespace engine
