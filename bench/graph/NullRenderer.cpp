/*
 * Counts what reaches the pin: Receive and EndOfStream record into the owning filter's atomic
 * counters and event, which the benchmark reads from its own thread. The event stays signalled
 * once set, so Reset has to come before each further run, or WaitForEnd returns at once with the
 * old counts still adding up.
 */
#include "bench/graph/NullRenderer.h"

#include <new>

namespace graphbench {

namespace {
// {2D7A9C53-1E84-4F6B-8A3D-5C0B7E2F9146}: a private class, never registered.
constexpr GUID CLSID_BenchNullRenderer = {0x2d7a9c53, 0x1e84, 0x4f6b, {0x8a, 0x3d, 0x5c, 0x0b, 0x7e, 0x2f, 0x91, 0x46}};
}  // namespace

NullRendererPin::NullRendererPin(NullRenderer* renderer) : PcmSinkPin(TEXT("NullRendererPin"), renderer) {}

STDMETHODIMP NullRendererPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK, such as S_FALSE while flushing, goes back upstream uncounted.
    if (hr != S_OK) return hr;
    ++m_pSink->m_buffers;
    m_pSink->m_bytes += static_cast<std::uint64_t>(sample->GetActualDataLength());
    return S_OK;
}

STDMETHODIMP NullRendererPin::EndOfStream() {
    SetEvent(m_pSink->m_ended);
    return S_OK;
}

NullRenderer* NullRenderer::Create() {
    NullRenderer* renderer = new (std::nothrow) NullRenderer();
    // This reference belongs to the caller, who gives it up with Release.
    if (renderer) renderer->AddRef();
    return renderer;
}

NullRenderer::NullRenderer()
    : PcmSinkFilter(TEXT("NullRenderer"), CLSID_BenchNullRenderer, Role::Plain, &m_pin),
      m_pin(this),
      m_ended(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

NullRenderer::~NullRenderer() {
    if (m_ended) CloseHandle(m_ended);
}

void NullRenderer::Reset() {
    ResetEvent(m_ended);
    m_buffers = 0;
    m_bytes = 0;
}

}  // namespace graphbench
