// The shell's property handler as Explorer drives it (created from its registered class,
// handed the file as a stream, asked for each property), and the same store from the media
// source: one pass's length whatever the loop settings, the format, read-only, and a
// refusal for a file that is not ours.
#include <gtest/gtest.h>

#include <windows.h>
#include <mferror.h>
#include <propsys.h>
#include <shlwapi.h>

#include <string>

#include "fixtures/SoundFixtures.h"
#include "mfsource/MfDeclarations.h"
#include "mfsource/MfSourceGuids.h"
#include "tests/mfsource/MfTestSupport.h"
#include "tests/support/filters/TempFile.h"
#include "tests/support/graph/LoopSettingsKey.h"
#include "tests/support/graph/PlaybackPlan.h"

namespace mftest {
namespace {

using fixtures::HeaderKind;
using fixtures::HeaderParams;

// Checks the properties of generated sound files, read once through the shell's handler and once
// through the media source, against a single expectation. ExpectedFor derives the numbers from the
// header's decoder and from a playback plan with default settings; StoreHolds compares a store
// with them, so the two parameterised tests differ mainly in how they get the store. Both put a
// loop count in the settings that the expectation leaves out, so a store that followed the
// settings would show a wrong duration wherever the count changes the playing time. The last test
// gives HandlerFor input it must refuse, then a bare header it must accept.
ComPtr<IStream> StreamOf(const std::vector<std::uint8_t>& bytes) {
    return ComPtr<IStream>::Attach(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
}

// `initialised` receives the result of the creation, then that of Initialize. The closing
// interface query does not write to it, so a caller that needs the store checks the pointer as
// well.
ComPtr<IPropertyStore> HandlerFor(const std::vector<std::uint8_t>& bytes, HRESULT* initialised) {
    ComPtr<IInitializeWithStream> handler;
    *initialised = CoCreateInstance(CLSID_NaloPropertyHandler, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithStream,
                                    handler.OutVoid());
    if (FAILED(*initialised)) return {};
    // This reference ends with the function. A handler that reads the stream later must hold its
    // own, as COM's rules ask.
    ComPtr<IStream> stream = StreamOf(bytes);
    *initialised = handler->Initialize(stream.Get(), STGM_READ);
    if (FAILED(*initialised)) return {};
    return handler.As<IPropertyStore>(IID_IPropertyStore);
}

// What a store must hold for one file. `hasFormat` also decides the number of properties: five
// with a format, four without.
struct Expected {
    ULONGLONG duration;
    ULONG sampleRate;
    ULONG channels;
    ULONG bitrate;
    bool hasFormat;
};

Expected ExpectedFor(const HeaderParams& params, const std::vector<std::uint8_t>& file) {
    const sound::SoundDecoder decoder = fixtures::MakeDecoder(params);
    sound::WaveFormat format{};
    decoder.DeriveWaveFormat(format);
    const auto plan = graphtest::PlanPlayback(file, {}, 0);
    // Bytes of PCM from one block, divided by the bytes of one frame (a sample for each channel),
    // give the frames in a block.
    const ULONG framesPerBlock = decoder.OutputBytes(1) / format.nBlockAlign;
    // Bits of a stored block times blocks per second. A block of 2 bytes that decodes to 1 frame
    // at 8000 Hz gives 2 * 8 * 8000 / 1 = 128000. The product is taken in 64 bits, and the
    // division comes last so that only the final fraction is dropped.
    const ULONG bitrate =
        static_cast<ULONG>(std::uint64_t{decoder.FileBytes(1)} * 8 * format.nSamplesPerSec / framesPerBlock);
    return {static_cast<ULONGLONG>(plan.duration), format.nSamplesPerSec, format.nChannels, bitrate,
            params.codec == sound::CODEC_PCM16};
}

::testing::AssertionResult StoreHolds(IPropertyStore* store, const Expected& expected) {
    struct Number {
        const PROPERTYKEY* key;
        VARTYPE type;
        ULONGLONG value;
        const char* name;
    } numbers[] = {{&mfsource::KEY_MEDIA_DURATION, VT_UI8, expected.duration, "System.Media.Duration"},
                   {&mfsource::KEY_AUDIO_SAMPLE_RATE, VT_UI4, expected.sampleRate, "System.Audio.SampleRate"},
                   {&mfsource::KEY_AUDIO_CHANNEL_COUNT, VT_UI4, expected.channels, "System.Audio.ChannelCount"},
                   {&mfsource::KEY_AUDIO_ENCODING_BITRATE, VT_UI4, expected.bitrate, "System.Audio.EncodingBitrate"}};
    for (const Number& n : numbers) {
        PROPVARIANT value;
        if (FAILED(store->GetValue(*n.key, &value))) return ::testing::AssertionFailure() << n.name << ": GetValue";
        // A value of an unexpected type is read through the 32-bit member, which does no harm to
        // the verdict: the type is compared too.
        const ULONGLONG got = value.vt == VT_UI8 ? value.uhVal.QuadPart : value.ulVal;
        // Copied before the clear, which resets the variant to VT_EMPTY.
        const VARTYPE type = value.vt;
        PropVariantClear(&value);
        if (type != n.type || got != n.value) {
            return ::testing::AssertionFailure()
                   << n.name << ": type " << type << " value " << got << ", expected " << n.value;
        }
    }
    PROPVARIANT format;
    store->GetValue(mfsource::KEY_AUDIO_FORMAT, &format);
    // Both flags are worked out before the clear, which frees the string they look at.
    const bool hasFormat = format.vt == VT_LPWSTR;
    const bool isPcm = hasFormat && _wcsicmp(format.pwszVal, L"{00000001-0000-0010-8000-00AA00389B71}") == 0;
    PropVariantClear(&format);
    // Passes in two situations: a PCM format where one is expected, or no string where none is. A
    // string naming another format fails through `isPcm`.
    if (hasFormat != expected.hasFormat || hasFormat != isPcm) {
        return ::testing::AssertionFailure() << "System.Audio.Format present " << hasFormat;
    }
    DWORD count = 0;
    store->GetCount(&count);
    // The count catches a property that the store lists beyond the ones looked up above.
    if (count != (expected.hasFormat ? 5u : 4u)) return ::testing::AssertionFailure() << "count " << count;
    return ::testing::AssertionSuccess();
}

struct PropertyCase {
    const char* name;
    HeaderParams params;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

class Properties : public MfTest, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(Properties, HandlerAnswersOnePassAndTheFormat) {
    // Loop settings change what plays, not what the file is.
    graphtest::ScopedLoopSettings settings({.loopCount = "3"});
    const auto file = fixtures::MakeRandomFile(GetParam().params, 3);
    HRESULT hr = S_OK;
    ComPtr<IPropertyStore> store = HandlerFor(file, &hr);
    ASSERT_HR(S_OK, hr);
    ASSERT_TRUE(store);
    EXPECT_TRUE(StoreHolds(store.Get(), ExpectedFor(GetParam().params, file)));

    PROPVARIANT value;
    PropVariantInit(&value);
    // The same type the store reports for this key, so the refusal below is about writing and not
    // about a mismatched value.
    value.vt = VT_UI4;
    value.ulVal = 1;
    EXPECT_HR(STG_E_ACCESSDENIED, store->SetValue(mfsource::KEY_AUDIO_SAMPLE_RATE, value));
    EXPECT_HR(STG_E_ACCESSDENIED, store->Commit());
    auto capabilities = store.As<IPropertyStoreCapabilities>(IID_IPropertyStoreCapabilities);
    ASSERT_TRUE(capabilities);
    // S_FALSE is a success code, so the exact value is compared; a FAILED check would not tell it
    // from "writable".
    EXPECT_HR(S_FALSE, capabilities->IsPropertyWritable(mfsource::KEY_MEDIA_DURATION));
}

TEST_P(Properties, MediaSourceHandsOutTheSameStore) {
    graphtest::ScopedLoopSettings settings({.loopCount = "2"});
    const auto& params = GetParam().params;
    testsupport::TempFile file(fixtures::MakeRandomFile(params, 4),
                               params.kind == HeaderKind::BgmStream ? ".bgm" : ".sew");
    ComPtr<IMFMediaSource> source;
    ASSERT_HR(S_OK, CreateSource(file.Path(), source));
    ComPtr<IPropertyStore> store;
    ASSERT_HR(S_OK, MFGetService(source.Get(), MF_PROPERTY_HANDLER_SERVICE, IID_IPropertyStore, store.OutVoid()));
    EXPECT_TRUE(StoreHolds(store.Get(), ExpectedFor(params, file.Bytes())));
    // The presentation's duration is the looped one, the store's the file's own.
    ComPtr<IMFPresentationDescriptor> presentation;
    ASSERT_HR(S_OK, source->CreatePresentationDescriptor(presentation.Out()));
    UINT64 looped = 0;
    ASSERT_HR(S_OK, presentation->GetUINT64(MF_PD_DURATION, &looped));
    // The plan gets the count set at the top of the test, 2 without a forced loop, whereas
    // ExpectedFor plans with the defaults.
    EXPECT_EQ(graphtest::PlanPlayback(file.Bytes(), {2, false}, 0).duration, static_cast<LONGLONG>(looped));
    WCHAR mime[64] = {};
    ASSERT_HR(S_OK, presentation->GetString(mfsource::PD_MIME_TYPE, mime, 64, nullptr));
    EXPECT_STREQ(params.kind == HeaderKind::BgmStream ? L"audio/x-bgmstream" : L"audio/x-sewave", mime);
    EXPECT_HR(S_OK, source->Shutdown());
}

// The two PCM cases must show a format, the two ADPCM ones must not. Fields not named here keep
// the defaults of HeaderParams.
const PropertyCase PROPERTY_CASES[] = {
    {"SeWaveAdpcmStereo", {.channels = 2, .blockCount = 300, .loopStart = 20}},
    {"BgmStreamAdpcmSixChannels",
     {.kind = HeaderKind::BgmStream, .channels = 6, .samplesPerBlock = 254, .sampleRate = 44100, .blockCount = 50}},
    {"SeWavePcmMono",
     {.codec = sound::CODEC_PCM16, .channels = 1, .samplesPerBlock = 1, .sampleRate = 8000, .blockCount = 4000}},
    {"BgmStreamPcmStereo",
     {.kind = HeaderKind::BgmStream,
      .codec = sound::CODEC_PCM16,
      .channels = 2,
      .samplesPerBlock = 1,
      .sampleRate = 32000,
      .blockCount = 6000}},
};

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Files, Properties, ::testing::ValuesIn(PROPERTY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MfTest, PropertyHandlerRefusesWhatIsNotOursAndReadsOnlyTheHeader) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"text", std::vector<std::uint8_t>(200, 'x')},
        {"empty", {}},
        {"no blocks", fixtures::MakeHeader({.blockCount = 0})},
        {"seven channels", fixtures::MakeHeader({.channels = 7, .blockCount = 10})},
    };
    for (const auto& c : cases) {
        // Starts as a success, so the check below holds only if HandlerFor stored a failure.
        HRESULT hr = S_OK;
        EXPECT_FALSE(HandlerFor(c.bytes, &hr)) << c.name;
        EXPECT_TRUE(FAILED(hr)) << c.name;
    }
    // A header whose blocks are missing still describes its file: only 48 bytes are read.
    HRESULT hr = S_OK;
    EXPECT_TRUE(HandlerFor(fixtures::MakeHeader({.channels = 2, .blockCount = 1000}), &hr)) << std::hex << hr;
}

}  // namespace
}  // namespace mftest
