// The decoder as a COM object: its pins, their identities and names, the enumerators, the
// interfaces it answers for, and the property page it names.
#include <ocidl.h>

#include <cwchar>

#include "filter/FilterGuids.h"
#include "page/PageGuid.h"
#include "tests/support/chain/FilterTest.h"
#include "tests/support/common/MallocSpy.h"

namespace {

// Checks the decoder's COM surface without streaming any data. Each test gets a fresh decoder from
// SetUp, held twice: m_Filter keeps the reference, while m_Codec is the raw class pointer for
// calls the interfaces do not offer, good only until m_Filter is reset. Pins are reached by index,
// 0 for the input and 1 for the output, and raw pointers are compared to show that two routes lead
// to one object. References handed back through plain structs and arrays are released by hand, the
// others by ComPtr.
class FilterIdentityTest : public FilterTest {
protected:
    void SetUp() override {
        // The base set-up runs first and its tear-down last, so the decoder lives wholly inside
        // what the base prepares.
        FilterTest::SetUp();
        CreateDecoder(m_Filter, m_Codec);
    }
    void TearDown() override {
        // As a member, m_Filter would otherwise let go of the decoder only in the fixture's
        // destructor, after the base has torn down.
        m_Filter.Reset();
        FilterTest::TearDown();
    }
    ComPtr<IBaseFilter> m_Filter;
    NaloAudioCodec* m_Codec = nullptr;
};

TEST_F(FilterIdentityTest, FirstPinRequestCreatesBothPinsForGood) {
    // The very first request is for an index out of range; it must not spoil the valid requests
    // that follow.
    EXPECT_EQ(m_Codec->GetPin(5), nullptr);
    CBasePin* input = m_Codec->GetPin(0);
    CBasePin* output = m_Codec->GetPin(1);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_NE(input, output);
    // A repeated request must return the same object: a connection lives in its pin, so a pin
    // built anew would have lost its peer.
    EXPECT_EQ(m_Codec->GetPin(0), input);
    EXPECT_EQ(m_Codec->GetPin(1), output);
    EXPECT_EQ(m_Codec->GetPin(-1), nullptr);
}

TEST_F(FilterIdentityTest, PinsAreNamedFoundByIdAndPointBackAtTheFilter) {
    struct Expected {
        int index;
        // The id is what FindPin takes and QueryId returns, while the name appears only in
        // PIN_INFO. They differ for both pins, so mixing them up fails the test.
        LPCWSTR id;
        LPCWSTR name;
        PIN_DIRECTION direction;
    };
    for (const Expected& expected :
         {Expected{0, L"In", L"NaloCodec In", PINDIR_INPUT}, Expected{1, L"Out", L"NaloCodec Out", PINDIR_OUTPUT}}) {
        SCOPED_TRACE(expected.index);
        ComPtr<IPin> found;
        ASSERT_EQ(m_Filter->FindPin(expected.id, found.Out()), S_OK);
        EXPECT_EQ(found.Get(), Pin(m_Filter.Get(), expected.index).Get());

        LPWSTR id = nullptr;
        ASSERT_EQ(found->QueryId(&id), S_OK);
        EXPECT_STREQ(id, expected.id);
        // QueryId hands over a string from the COM task allocator, which the caller must free.
        CoTaskMemFree(id);

        PIN_INFO info{};
        ASSERT_EQ(found->QueryPinInfo(&info), S_OK);
        EXPECT_EQ(info.pFilter, m_Filter.Get());  // the very pointer the graph would hold
        EXPECT_STREQ(info.achName, expected.name);
        EXPECT_EQ(info.dir, expected.direction);
        // QueryPinInfo adds a reference to the filter it reports; kept, it would let the decoder
        // outlive TearDown.
        info.pFilter->Release();

        PIN_DIRECTION direction;
        EXPECT_EQ(found->QueryDirection(&direction), S_OK);
        EXPECT_EQ(direction, expected.direction);
    }
    ComPtr<IPin> none;
    // A pin's display name is not an id, so this lookup fails although such a pin exists.
    EXPECT_EQ(m_Filter->FindPin(L"NaloCodec In", none.Out()), VFW_E_NOT_FOUND);
    EXPECT_EQ(none.Get(), nullptr);
}

TEST_F(FilterIdentityTest, PinEnumeratorEndsWithFalseAndClonesItsPosition) {
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(m_Filter->EnumPins(pins.Out()), S_OK);
    IPin* got[3] = {};
    ULONG fetched = 0;
    // Three are asked for and two exist: Next hands over both, sets fetched to 2 and answers
    // S_FALSE because the request was not filled.
    EXPECT_EQ(pins->Next(3, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    for (ULONG i = 0; i < fetched; ++i) got[i]->Release();

    EXPECT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Skip(1), S_OK);
    ComPtr<IEnumPins> clone;
    // The clone must start at position 1 like the original, not at 0, and reading from it must not
    // move the original.
    ASSERT_EQ(pins->Clone(clone.Out()), S_OK);
    ComPtr<IPin> second;
    // The count pointer may be null only because a single item is asked for.
    EXPECT_EQ(clone->Next(1, second.Out(), nullptr), S_OK);
    EXPECT_EQ(second.Get(), Pin(m_Filter.Get(), 1).Get());
    // Too far a skip leaves the position where it was.
    EXPECT_EQ(pins->Skip(2), S_FALSE);
    // With 2 pins and the position at 1, a skip of 2 would land on 3, so the next pin is still the
    // output.
    ComPtr<IPin> stillSecond;
    EXPECT_EQ(pins->Next(1, stillSecond.Out(), nullptr), S_OK);
    EXPECT_EQ(stillSecond.Get(), Pin(m_Filter.Get(), 1).Get());
    ComPtr<IPin> past;
    EXPECT_EQ(pins->Next(1, past.Out(), nullptr), S_FALSE);
}

// Which interfaces each object answers for. The graph asks the filter for seeking at every
// state change: only the output pin has it, or every seek would arrive twice.
TEST_F(FilterIdentityTest, InterfacesAreAnsweredWhereTheyBelong) {
    // The table below holds raw pointers and adds no references, so these two must outlive it.
    ComPtr<IPin> input = Pin(m_Filter.Get(), 0);
    ComPtr<IPin> output = Pin(m_Filter.Get(), 1);
    struct Case {
        const char* what;
        IUnknown* object;
        const IID* iid;
        bool answered;
    };
    const Case cases[] = {
        {"filter IBaseFilter", m_Filter.Get(), &IID_IBaseFilter, true},
        {"filter IMediaFilter", m_Filter.Get(), &IID_IMediaFilter, true},
        {"filter IPersist", m_Filter.Get(), &IID_IPersist, true},
        {"filter ISpecifyPropertyPages", m_Filter.Get(), &IID_ISpecifyPropertyPages, true},
        {"filter IMediaSeeking", m_Filter.Get(), &IID_IMediaSeeking, false},
        {"filter IMediaPosition", m_Filter.Get(), &IID_IMediaPosition, false},
        {"filter IAMFilterMiscFlags", m_Filter.Get(), &IID_IAMFilterMiscFlags, false},
        {"filter IPin", m_Filter.Get(), &IID_IPin, false},
        {"input IMemInputPin", input.Get(), &IID_IMemInputPin, true},
        {"input IMediaSeeking", input.Get(), &IID_IMediaSeeking, false},
        {"output IMediaSeeking", output.Get(), &IID_IMediaSeeking, true},
        {"output IMediaPosition", output.Get(), &IID_IMediaPosition, false},
        {"output IMemInputPin", output.Get(), &IID_IMemInputPin, false},
        {"output IQualityControl", output.Get(), &IID_IQualityControl, true},
        {"input IQualityControl", input.Get(), &IID_IQualityControl, false},
        {"filter IQualityControl", m_Filter.Get(), &IID_IQualityControl, false},
    };
    for (const Case& c : cases) {
        // A marker that is neither null nor a real object: a refused query has to overwrite it
        // with null, or the check below fails.
        void* answer = reinterpret_cast<void*>(1);
        HRESULT hr = c.object->QueryInterface(*c.iid, &answer);
        EXPECT_EQ(SUCCEEDED(hr), c.answered) << c.what;
        if (SUCCEEDED(hr)) {
            // A successful query adds a reference. Every COM interface begins with the methods of
            // IUnknown, so this cast serves for whichever one was asked.
            static_cast<IUnknown*>(answer)->Release();
        } else {
            EXPECT_EQ(hr, E_NOINTERFACE) << c.what;
            EXPECT_EQ(answer, nullptr) << c.what;
        }
    }
}

// Takes quality messages, as an application's quality sink would.
struct QualitySink : IQualityControl {
    int notified = 0;
    IBaseFilter* from = nullptr;
    Quality last{};
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = riid == IID_IUnknown || riid == IID_IQualityControl ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // The sink lives on the test's stack, so the counts are constants and Release never deletes.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Notify(IBaseFilter* self, Quality q) override {
        ++notified;
        from = self;
        last = q;
        return S_OK;
    }
    STDMETHODIMP SetSink(IQualityControl*) override { return S_OK; }
};

// A renderer's quality message reaches the output pin: the filter does not act on it, so
// it goes to a sink set with SetSink, else upstream, where nobody takes it here.
TEST_F(FilterIdentityTest, QualityMessagesPassThroughTheOutputPin) {
    ComPtr<IPin> output = Pin(m_Filter.Get(), 1);
    ComPtr<IQualityControl> control;
    ASSERT_EQ(output->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(control.Out())), S_OK);
    // Proportion and Late get unlike values, so a mix-up of the two would show in the comparisons
    // below.
    const Quality late{Famine, 900, -20'000'000, 1234};
    EXPECT_EQ(control->Notify(nullptr, late), VFW_E_NOT_FOUND) << "nothing upstream takes it";

    QualitySink sink;
    EXPECT_EQ(control->SetSink(&sink), S_OK);
    EXPECT_EQ(control->Notify(nullptr, late), S_OK);
    EXPECT_EQ(sink.notified, 1);
    // Notify was called with a null sender, yet the sink is told the filter: the pin fills in its
    // own.
    EXPECT_EQ(sink.from, m_Filter.Get());
    EXPECT_EQ(sink.last.Late, late.Late);
    EXPECT_EQ(sink.last.Proportion, late.Proportion);

    // Removing the sink brings back the upstream route, with the count still at 1, and leaves the
    // pin no pointer to an object on this stack.
    EXPECT_EQ(control->SetSink(nullptr), S_OK);
    EXPECT_EQ(control->Notify(nullptr, late), VFW_E_NOT_FOUND);
    EXPECT_EQ(sink.notified, 1);
}

// The seeking interface answers QueryInterface as its pin does: itself, the pin, and one
// identity, with the filter's reference count behind all of them.
TEST_F(FilterIdentityTest, SeekingInterfaceSharesThePinsIdentity) {
    ComPtr<IPin> output = Pin(m_Filter.Get(), 1);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(output->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.Out())), S_OK);

    ComPtr<IMediaSeeking> again;
    EXPECT_EQ(seeking->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(again.Out())), S_OK);
    ComPtr<IPin> pin;
    ASSERT_EQ(seeking->QueryInterface(IID_IPin, reinterpret_cast<void**>(pin.Out())), S_OK);
    EXPECT_EQ(pin.Get(), output.Get());

    ComPtr<IUnknown> fromSeeking, fromPin;
    seeking->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(fromSeeking.Out()));
    output->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(fromPin.Out()));
    // COM promises equal pointers for one object only when IUnknown is asked for, so this
    // comparison decides identity.
    EXPECT_EQ(fromSeeking.Get(), fromPin.Get());

    // One reference through the seeking interface is one on the filter.
    ULONG before = m_Filter->AddRef();
    seeking->AddRef();
    // If the count was n, before is n + 1 and the seeking reference makes it n + 2, so this
    // returns n + 1. A separate count behind the seeking interface would give n.
    EXPECT_EQ(m_Filter->Release(), before);
    seeking->Release();
}

TEST_F(FilterIdentityTest, NullOutPointersAreRefused) {
    // Each of these calls writes through the pointer it is given, so null has to be caught before
    // the write.
    EXPECT_EQ(m_Codec->NonDelegatingQueryInterface(IID_ISpecifyPropertyPages, nullptr), E_POINTER);
    ComPtr<IPin> output = Pin(m_Filter.Get(), 1);
    EXPECT_EQ(output->QueryInterface(IID_IMediaSeeking, nullptr), E_POINTER);
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(m_Filter->QueryInterface(IID_ISpecifyPropertyPages, pages.OutVoid()), S_OK);
    EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
}

TEST_F(FilterIdentityTest, ClassAndGraphMembershipAreReported) {
    CLSID clsid{};
    EXPECT_EQ(m_Filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_NaloAudioCodec);

    ComPtr<IFilterGraph> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph,
                               reinterpret_cast<void**>(graph.Out())),
              S_OK);
    ASSERT_EQ(graph->AddFilter(m_Filter.Get(), L"Decoder under test"), S_OK);
    FILTER_INFO info{};
    ASSERT_EQ(m_Filter->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Decoder under test");
    EXPECT_EQ(info.pGraph, graph.Get());
    // QueryFilterInfo adds a reference to the graph, which the caller has to release.
    if (info.pGraph) info.pGraph->Release();
    EXPECT_EQ(graph->RemoveFilter(m_Filter.Get()), S_OK);
    // info still holds the old graph pointer, so a null afterwards proves that the call wrote it.
    ASSERT_EQ(m_Filter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.pGraph, nullptr);
}

TEST_F(FilterIdentityTest, GetPagesNamesTheSettingsPage) {
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(m_Filter->QueryInterface(IID_ISpecifyPropertyPages, pages.OutVoid()), S_OK);
    CAUUID list{};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 1u);
    EXPECT_EQ(list.pElems[0], CLSID_NaloSoundDecoderProp);
    // The array comes from the COM task allocator and belongs to the caller.
    CoTaskMemFree(list.pElems);
}

// A caller that walks cElems entries must find none when there is no array.
TEST_F(FilterIdentityTest, GetPagesWithoutMemoryReportsNoElements) {
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(m_Filter->QueryInterface(IID_ISpecifyPropertyPages, pages.OutVoid()), S_OK);
    FailingMallocSpy spy;
    // Without a registered spy the allocation would succeed and the failure path would not run.
    ASSERT_TRUE(spy.Registered());
    // Junk on purpose: a count of 0 and a null array can then come only from GetPages.
    CAUUID list{7, reinterpret_cast<GUID*>(1)};
    // Armed around this one call, after the interface was fetched, so that no other allocation
    // fails.
    spy.Arm(true);
    HRESULT hr = pages->GetPages(&list);
    spy.Arm(false);
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(list.cElems, 0u);
    EXPECT_EQ(list.pElems, nullptr);
}

}  // namespace
