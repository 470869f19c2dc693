// The module's entry point and the COM server exports over g_Templates.
#pragma once

#include <windows.h>

// The module handle recorded at process attach.
extern HINSTANCE g_hInst;

// Records the module handle, turns off thread notifications, runs each template's
// initialisation routine on attach and detach. Always TRUE.
BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);

extern "C" {
HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
HRESULT STDAPICALLTYPE DllCanUnloadNow();
}
