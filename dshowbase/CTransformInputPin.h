// The transform filter's input pin: its checks and hooks go to the filter.
#pragma once

#include "dshowbase/CBaseInputPin.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(const TCHAR* objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR pinName);

    LPCWSTR Id() const override { return L"In"; }

    // The filter's CheckConnect for the input, then the direction test.
    HRESULT CheckConnect(IPin* pin) override;
    // The filter's BreakConnect for the input, then the allocator is given up.
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    // CheckInputType, and CheckTransform against the output's type when that is connected.
    HRESULT CheckMediaType(const CMediaType* mtIn) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    // The output pin must be connected as well.
    HRESULT CheckStreaming() override;

    // Under m_csFilter, and only with both pins connected (VFW_E_NOT_CONNECTED otherwise):
    // the flush goes downstream while this pin is marked flushing.
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    // Under m_csReceive; passed downstream only while streaming is allowed.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;

protected:
    CTransformFilter* m_pTransformFilter;  // not counted
};
