// Small questions about filters and pins that the graph tests ask again and again.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "tests/support/common/ComPtr.h"

namespace graphtest {

using testsupport::ComPtr;

// The index-th pin of that direction, or null.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction, int index = 0);

// The pin connected to pin, or null.
ComPtr<IPin> PeerOf(IPin* pin);

// The filter that owns pin, or null.
ComPtr<IBaseFilter> OwnerOf(IPin* pin);

// IPersist::GetClassID, or GUID_NULL.
CLSID ClassOf(IBaseFilter* filter);

// The filters of the graph, in its enumeration order.
std::vector<ComPtr<IBaseFilter>> FiltersOf(IFilterGraph* graph);

// A media type that frees its format block and its unknown when it goes.
class MediaType {
public:
    MediaType();
    explicit MediaType(const GUID& major, const GUID& sub);
    ~MediaType();
    MediaType(const MediaType&) = delete;
    MediaType& operator=(const MediaType&) = delete;

    AM_MEDIA_TYPE* operator->() { return &m_type; }
    const AM_MEDIA_TYPE* Get() const { return &m_type; }
    AM_MEDIA_TYPE* Get() { return &m_type; }
    void Free();

private:
    AM_MEDIA_TYPE m_type;
};

// The media types a pin enumerates, each copied; freeing them is the caller's.
std::vector<AM_MEDIA_TYPE*> EnumeratedTypes(IPin* pin);
void FreeEnumeratedType(AM_MEDIA_TYPE* type);

}  // namespace graphtest
