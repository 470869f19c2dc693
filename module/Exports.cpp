// The module's entry function and its registration exports.
#include <windows.h>
#include <olectl.h>

#include "dshowbase/AMovieDllRegisterServer2.h"
#include "dshowbase/DllEntry.h"
#include "filter/FilterGuids.h"
#include "mfsource/MfRegistration.h"
#include "module/CheckBytes.h"
#include "module/FileExtensions.h"
#include "module/FilterSetup.h"
#include "settings/SettingsStore.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved) {
    return DllEntryPoint(hInstance, dwReason, pReserved);
}

STDAPI DllRegisterServer() {
    // The steps run in order and the first failure ends them; entries written by earlier steps
    // stay in the registry.
    HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr)) return hr;
    hr = RegisterCheckBytes(MEDIASUBTYPE_NaloSoundStream, 0, BGMSTREAM_CHECK_BYTES);
    if (FAILED(hr)) return hr;
    hr = RegisterCheckBytes(MEDIASUBTYPE_NaloSoundStream, 1, SEWAVE_CHECK_BYTES);
    if (FAILED(hr)) return hr;
    // The check bytes' S_FALSE (a key that could not be written) stays the answer.
    const HRESULT extensions = RegisterFileExtensions(MEDIASUBTYPE_NaloSoundStream);
    if (FAILED(extensions)) return extensions;
    const HRESULT mediaFoundation = mfsource::RegisterMediaFoundation();
    // Only a failure replaces hr. If the SeWave check bytes gave S_FALSE and Media Foundation
    // registered with S_OK, the answer is S_FALSE.
    return FAILED(mediaFoundation) ? mediaFoundation : hr;
}

// Unlike registration, no step depends on the one before, so a failure leaves as little behind as
// possible. Only the check-byte result is returned.
STDAPI DllUnregisterServer() {
    AMovieDllRegisterServer2(FALSE);
    HRESULT hr = UnregisterCheckBytes(MEDIASUBTYPE_NaloSoundStream);
    UnregisterFileExtensions(MEDIASUBTYPE_NaloSoundStream);
    mfsource::UnregisterMediaFoundation();
    settings::RemoveSettings();
    return hr;
}
