/*
 * Asks filters, pins and graphs for their parts through COM queries and enumerators. A null
 * argument or a failed call gives an empty result, not an error code. Pins and filters come back
 * in counted pointers, while EnumeratedTypes hands out raw structures that the caller must pass to
 * FreeEnumeratedType.
 */
#include "tests/support/filters/Pins.h"

namespace graphtest {

ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction, int index) {
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.Out())) || !pins) return {};
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Out(), nullptr) == S_OK) {
        PIN_DIRECTION pinDirection;
        // The short circuit lets index count down only on pins of the right direction. With pins
        // in, out, out and index 1 for output, the first output lowers index to 0 and the second
        // is returned.
        if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction && index-- == 0) return pin;
    }
    return {};
}

ComPtr<IPin> PeerOf(IPin* pin) {
    ComPtr<IPin> peer;
    if (pin) pin->ConnectedTo(peer.Out());
    return peer;
}

ComPtr<IBaseFilter> OwnerOf(IPin* pin) {
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info))) return {};
    // QueryPinInfo has already counted pFilter, so that reference is taken over, not added to.
    return ComPtr<IBaseFilter>::Attach(info.pFilter);
}

CLSID ClassOf(IBaseFilter* filter) {
    CLSID clsid = GUID_NULL;
    if (filter) filter->GetClassID(&clsid);
    return clsid;
}

std::vector<ComPtr<IBaseFilter>> FiltersOf(IFilterGraph* graph) {
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> enumerator;
    if (!graph || FAILED(graph->EnumFilters(enumerator.Out())) || !enumerator) return filters;
    ComPtr<IBaseFilter> filter;
    while (enumerator->Next(1, filter.Out(), nullptr) == S_OK) filters.push_back(filter);
    return filters;
}

MediaType::MediaType() : m_type{} {}

MediaType::MediaType(const GUID& major, const GUID& sub) : m_type{} {
    m_type.majortype = major;
    m_type.subtype = sub;
}

MediaType::~MediaType() { Free(); }

void MediaType::Free() {
    if (m_type.cbFormat && m_type.pbFormat) CoTaskMemFree(m_type.pbFormat);
    if (m_type.pUnk) m_type.pUnk->Release();
    // Cleared so that the destructor, which calls this again after an explicit Free, releases
    // nothing twice.
    m_type.cbFormat = 0;
    m_type.pbFormat = nullptr;
    m_type.pUnk = nullptr;
}

void FreeEnumeratedType(AM_MEDIA_TYPE* type) {
    if (!type) return;
    if (type->pbFormat) CoTaskMemFree(type->pbFormat);
    if (type->pUnk) type->pUnk->Release();
    CoTaskMemFree(type);
}

std::vector<AM_MEDIA_TYPE*> EnumeratedTypes(IPin* pin) {
    std::vector<AM_MEDIA_TYPE*> types;
    ComPtr<IEnumMediaTypes> enumerator;
    if (!pin || FAILED(pin->EnumMediaTypes(enumerator.Out())) || !enumerator) return types;
    AM_MEDIA_TYPE* type = nullptr;
    while (enumerator->Next(1, &type, nullptr) == S_OK) types.push_back(type);
    return types;
}

}  // namespace graphtest
