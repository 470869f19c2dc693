// The transform filter's output pin: offers and checks types through the filter, and only
// once the input is connected, since the output format follows the input.
#pragma once

#include "dshowbase/CBaseOutputPin.h"

class CTransformFilter;

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(const TCHAR* objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR pinName);

    LPCWSTR Id() const override { return L"Out"; }

    // E_UNEXPECTED while the input is unconnected.
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    // CheckTransform with the input's type; E_INVALIDARG while the input is unconnected.
    HRESULT CheckMediaType(const CMediaType* mtOut) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    // The filter's types; none while the input is unconnected.
    HRESULT GetMediaType(int position, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // A quality message from downstream: the filter's AlterQuality first; what it leaves
    // (S_FALSE) goes to the sink set with SetSink, else upstream through the input pin.
    STDMETHODIMP Notify(IBaseFilter* self, Quality q) override;

protected:
    CTransformFilter* m_pTransformFilter;  // not counted
};
