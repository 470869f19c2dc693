// What every test of the filter classes shares: a deadline over the whole test (its set-up
// and tear-down included), COM on the test thread, the loop settings kept in memory (so no
// test reads or writes the prefix's registry), the decoder created directly, and generated
// sound files.
#pragma once

#include <windows.h>
#include <dshow.h>
#include "tests/support/common/ComPtr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "filter/NaloAudioCodec.h"
#include "settings/MemorySettingsBackend.h"
#include "fixtures/SoundFixtures.h"
#include "tests/support/filters/TempFile.h"
#include "winsupport/Watchdog.h"

using testsupport::ComPtr;
using testsupport::TempFile;

class FilterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new decoder with one reference in filter; codec is the same object, uncounted.
    void CreateDecoder(ComPtr<IBaseFilter>& filter, NaloAudioCodec*& codec);
    static ComPtr<IPin> Pin(IBaseFilter* filter, int index);

    settings::MemorySettingsBackend m_Settings;

private:
    // A base member: it outlives set-up, body, tear-down and the derived fixture's members.
    winsupport::Watchdog m_Watchdog{"filter test", std::chrono::milliseconds(90000)};
};

// Small stereo ADPCM stream that spans several buffers and ends in a short one.
fixtures::HeaderParams SmallAdpcmStream();

// 16-bit PCM at 8000 Hz, one frame a block.
fixtures::HeaderParams Pcm16At8k(std::uint8_t channels, std::uint32_t blocks);
