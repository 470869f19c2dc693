// Media types as COM callers hand them around: deep copies of the format block, the
// counted unknown inside, and matching against a partly given type.
#include <gtest/gtest.h>

#include <cstring>

#include "dshowbase/CMediaType.h"

namespace {

// Counts its references; lives on the test's stack.
class CountedUnknown : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }
    // Starts at 1 for the test's own reference, so whatever is above 1 belongs to media types.
    // Release deletes nothing, because the object is on the stack.
    long references = 1;
};

// Builds a fully specified audio type. The four format bytes are not a real wave format; they only
// give the copies a block with known length and contents to compare.
CMediaType PcmWithFormat() {
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    const BYTE format[4] = {1, 2, 3, 4};
    EXPECT_TRUE(mt.SetFormat(format, sizeof(format)));
    return mt;
}

TEST(MediaTypeTest, NewTypeHasFixedSamplesOfSizeOneAndNothingElse) {
    CMediaType mt;
    EXPECT_TRUE(mt.bFixedSizeSamples);
    EXPECT_EQ(mt.lSampleSize, 1u);
    EXPECT_EQ(mt.majortype, GUID_NULL);
    EXPECT_EQ(mt.cbFormat, 0u);
    EXPECT_EQ(mt.pbFormat, nullptr);
    EXPECT_TRUE(mt.IsPartiallySpecified());
}

TEST(MediaTypeTest, CopiesOwnTheirFormatBlocks) {
    CMediaType original = PcmWithFormat();
    CMediaType copy(original);
    CMediaType assigned;
    assigned = original;
    // Different addresses with equal contents prove a deep copy, for the copy constructor and the
    // assignment alike.
    for (const CMediaType* other : {&copy, &assigned}) {
        EXPECT_NE(other->pbFormat, original.pbFormat);
        EXPECT_TRUE(*other == original);
    }
    // Writing through the original would show up in the copy if both shared one block. It also
    // makes the two types unequal, which shows that equality looks at the block's bytes.
    original.pbFormat[0] = 9;
    EXPECT_EQ(copy.pbFormat[0], 1);
    EXPECT_FALSE(copy == original);
    assigned = assigned;  // a self-assignment keeps the block
    EXPECT_EQ(assigned.pbFormat[3], 4);
}

TEST(MediaTypeTest, HelpersCountTheUnknownAndFreeWhatTheyCopied) {
    CountedUnknown unknown;
    CMediaType mt = PcmWithFormat();
    // A plain pointer assignment does not count, so the reference is added by hand and the count
    // becomes 2: the test's and the type's.
    mt.pUnk = &unknown;
    unknown.AddRef();  // the type's own reference

    AM_MEDIA_TYPE* created = CreateMediaType(&mt);
    ASSERT_NE(created, nullptr);
    // Three holders now: the test, mt and the created copy.
    EXPECT_EQ(unknown.references, 3);
    ASSERT_EQ(created->cbFormat, 4u);
    EXPECT_NE(created->pbFormat, mt.pbFormat);
    EXPECT_EQ(std::memcmp(created->pbFormat, mt.pbFormat, 4), 0);
    DeleteMediaType(created);
    EXPECT_EQ(unknown.references, 2);

    // Left uninitialised, so the copy has to fill in every field without relying on what was
    // there.
    AM_MEDIA_TYPE plain;
    ASSERT_EQ(CopyMediaType(&plain, &mt), S_OK);
    EXPECT_EQ(unknown.references, 3);
    // Frees what the structure holds but not the structure itself, which is why its fields can
    // still be checked, unlike those of the deleted type above.
    FreeMediaType(plain);
    EXPECT_EQ(plain.pUnk, nullptr);
    EXPECT_EQ(plain.pbFormat, nullptr);
    EXPECT_EQ(plain.cbFormat, 0u);
    EXPECT_EQ(unknown.references, 2);

    // Drops the type's own reference before the scope ends, leaving only the test's. The
    // destructor of mt then finds its fields already cleared.
    FreeMediaType(mt);
    EXPECT_EQ(unknown.references, 1);
    DeleteMediaType(nullptr);
}

TEST(MediaTypeTest, PartialTypesMatchOnWhatTheyFix) {
    CMediaType full = PcmWithFormat();
    struct Case {
        const char* what;
        GUID major, subtype, format;
        bool matches;
    };
    // A null GUID fixes nothing and matches anything. The last case names the right format type
    // but has no block, so its length of 0 differs from the full type's 4 and the match fails.
    const Case cases[] = {
        {"nothing fixed", GUID_NULL, GUID_NULL, GUID_NULL, true},
        {"major only", MEDIATYPE_Audio, GUID_NULL, GUID_NULL, true},
        {"major and subtype", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, GUID_NULL, true},
        {"other major", MEDIATYPE_Video, GUID_NULL, GUID_NULL, false},
        {"other subtype", MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, GUID_NULL, false},
        {"format type without its block", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, false},
    };
    for (const Case& c : cases) {
        CMediaType partial;
        partial.majortype = c.major;
        partial.subtype = c.subtype;
        partial.formattype = c.format;
        EXPECT_EQ(full.MatchesPartial(&partial), c.matches) << c.what;
    }
    EXPECT_TRUE(full.MatchesPartial(&full));
    EXPECT_FALSE(full.IsPartiallySpecified());
}

}  // namespace
