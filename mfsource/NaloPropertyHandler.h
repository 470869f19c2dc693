// The shell's read-only property store for SeWave and BGMStream files: one pass's length,
// the sample rate, the channels, the file's bitrate and, for raw PCM, the format GUID.
// Explorer gives it the file as a stream; it reads the header alone, with one bounded read.
// The media source hands out the same store for its file.
#pragma once

#include <windows.h>
#include <propsys.h>

#include "dshowbase/CUnknown.h"
#include "mfsource/FileProperties.h"

namespace mfsource {

class NaloPropertyHandler final : public CUnknown,
                                  public IInitializeWithStream,
                                  public IPropertyStore,
                                  public IPropertyStoreCapabilities {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    // A store already holding a file's properties, as the media source gives it.
    static HRESULT CreateFor(const FileProperties& properties, REFIID riid, void** object);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IInitializeWithStream: once; a file that is not ours fails with the engine's refusal.
    STDMETHODIMP Initialize(IStream* stream, DWORD mode) override;

    // IPropertyStore, read-only
    STDMETHODIMP GetCount(DWORD* count) override;
    STDMETHODIMP GetAt(DWORD index, PROPERTYKEY* key) override;
    STDMETHODIMP GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override;
    STDMETHODIMP SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override;
    STDMETHODIMP Commit() override;

    // IPropertyStoreCapabilities
    STDMETHODIMP IsPropertyWritable(REFPROPERTYKEY key) override;

private:
    explicit NaloPropertyHandler(IUnknown* outer);

    bool m_initialised = false;
    FileProperties m_properties{};
};

}  // namespace mfsource
