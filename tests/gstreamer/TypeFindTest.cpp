// The typefinders: both kinds by their magic words under any name, a header we cannot play
// still claimed (so the element can say why), and nothing else claimed.
#include <gst/base/gsttypefindhelper.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/gstreamer/GstTestSupport.h"

namespace gsttest {
namespace {

using fixtures::HeaderKind;

// A well-formed file of 20 blocks. The patched and shortened cases start from this one, so each
// differs from a file that is claimed at full probability by a single edit.
Bytes Valid(HeaderKind kind) { return fixtures::MakeRandomFile({.kind = kind, .blockCount = 20}, 1); }

// Overwrites bytes in place in its own copy of the file and never grows it, so the offset plus the
// number of bytes must stay within the file. Offset 0 with four letters replaces bytes 0 to 3 and
// leaves the rest valid.
Bytes WithBytes(Bytes file, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

// Keeps the first bytes. A size above the file's own length would pad it with zeros instead of
// cutting it.
Bytes Cut(Bytes file, std::size_t size) {
    file.resize(size);
    return file;
}

// A plain WAVE start in 64 bytes. The RIFF size field is 0x38 = 56, which is 64 less the 8 bytes
// of tag and size. The literal holds zero bytes, so it is copied by length: a string copy would
// stop after the fifth byte.
Bytes Riff() {
    Bytes bytes(64, 0);
    std::memcpy(bytes.data(), "RIFF\x38\0\0\0WAVEfmt ", 16);
    return bytes;
}

struct TypeCase {
    const char* name;
    Bytes bytes;
    const char* extension;
    const char* mediaType;  // nullptr: neither of ours
    // Read only when mediaType is set; rows with nullptr return from the test before it is
    // compared.
    GstTypeFindProbability atLeast;
};

// Lets a failing case print its name instead of a dump of the struct's bytes.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }

class TypeFindTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeFindTest, ClaimsOnlyOurKinds) {
    const TypeCase& c = GetParam();
    GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
    // The extension is a hint that may be null; the bytes still have to earn the claim.
    GstCaps* caps = gst_type_find_helper_for_data_with_extension(nullptr, c.bytes.data(), c.bytes.size(), c.extension,
                                                                 &probability);
    // The name is copied because the structure belongs to the caps, which are released on the next
    // line.
    const std::string found = caps ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
    if (caps) gst_caps_unref(caps);
    // Another typefinder may rightly claim such data, as one can for the RIFF case, so only our
    // two names are ruled out.
    if (c.mediaType == nullptr) {
        EXPECT_NE(found, "audio/x-sewave");
        EXPECT_NE(found, "audio/x-bgmstream");
        return;
    }
    EXPECT_EQ(found, c.mediaType);
    EXPECT_GE(probability, c.atLeast);
}

// Offsets 42 and 12 lie behind the magic, so those files stay ours; offsets 0, 6 and 9 hit the
// magic itself and lose the claim. A cut to 20 bytes keeps the magic but not the channel byte at
// 42.
const TypeCase TYPES[] = {
    {"SeWaveAsSew", Valid(HeaderKind::SeWave), "sew", "audio/x-sewave", GST_TYPE_FIND_MAXIMUM},
    {"SeWaveAsBgm", Valid(HeaderKind::SeWave), "bgm", "audio/x-sewave", GST_TYPE_FIND_MAXIMUM},
    {"SeWaveAsDat", Valid(HeaderKind::SeWave), "dat", "audio/x-sewave", GST_TYPE_FIND_MAXIMUM},
    {"SeWaveNoExtension", Valid(HeaderKind::SeWave), nullptr, "audio/x-sewave", GST_TYPE_FIND_MAXIMUM},
    {"BgmAsBgm", Valid(HeaderKind::BgmStream), "bgm", "audio/x-bgmstream", GST_TYPE_FIND_MAXIMUM},
    {"BgmAsSew", Valid(HeaderKind::BgmStream), "sew", "audio/x-bgmstream", GST_TYPE_FIND_MAXIMUM},
    {"BgmAsWav", Valid(HeaderKind::BgmStream), "wav", "audio/x-bgmstream", GST_TYPE_FIND_MAXIMUM},
    // Nine channels: ours, but refused by the element with its reason.
    {"SeWaveBadHeader", WithBytes(Valid(HeaderKind::SeWave), 42, {9}), "sew", "audio/x-sewave", GST_TYPE_FIND_LIKELY},
    {"BgmBadHeader", WithBytes(Valid(HeaderKind::BgmStream), 12, {7}), "bgm", "audio/x-bgmstream",
     GST_TYPE_FIND_LIKELY},
    {"SeWaveHeaderCutShort", Cut(Valid(HeaderKind::SeWave), 20), "sew", "audio/x-sewave", GST_TYPE_FIND_LIKELY},
    // Not the whole magic word, or another kind's.
    {"SeWaNotFollowedByZeros", WithBytes(Valid(HeaderKind::SeWave), 6, {'X'}), "sew", nullptr, GST_TYPE_FIND_NONE},
    {"LowerCaseMagic", WithBytes(Valid(HeaderKind::SeWave), 0, {'s', 'e', 'w', 'a'}), "sew", nullptr,
     GST_TYPE_FIND_NONE},
    {"BgmWithoutItsZeros", WithBytes(Valid(HeaderKind::BgmStream), 9, {1}), "bgm", nullptr, GST_TYPE_FIND_NONE},
    {"WaveNamedSew", Riff(), "sew", nullptr, GST_TYPE_FIND_NONE},
    {"ZerosNamedBgm", Bytes(4096, 0), "bgm", nullptr, GST_TYPE_FIND_NONE},
};

// GoogleTest accepts letters, digits and underscores in these names, and each must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Files, TypeFindTest, ::testing::ValuesIn(TYPES),
                         [](const auto& info) { return std::string(info.param.name); });

// The plugin registers both with their extensions and at primary rank, where decodebin looks.
TEST(TypeFindRegistrationTest, BothKindsWithTheirExtensions) {
    for (const auto& [name, extension] : {std::pair{"audio/x-sewave", "sew"}, std::pair{"audio/x-bgmstream", "bgm"}}) {
        GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), name);
        ASSERT_NE(feature, nullptr) << name;
        EXPECT_EQ(gst_plugin_feature_get_rank(feature), static_cast<guint>(GST_RANK_PRIMARY));
        // The list belongs to the factory, so it is read before the reference from the lookup is
        // given back.
        const gchar* const* extensions = gst_type_find_factory_get_extensions(GST_TYPE_FIND_FACTORY(feature));
        ASSERT_NE(extensions, nullptr);
        EXPECT_STREQ(extensions[0], extension);
        gst_object_unref(feature);
    }
    GstElementFactory* element = gst_element_factory_find("naloaudiodec");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(element)), static_cast<guint>(GST_RANK_PRIMARY));
    // The decoder type comes from the class string in the element's metadata, by which
    // autopluggers pick their candidates.
    EXPECT_TRUE(gst_element_factory_list_is_type(element, GST_ELEMENT_FACTORY_TYPE_DECODER));
    gst_object_unref(element);
}

}  // namespace
}  // namespace gsttest
