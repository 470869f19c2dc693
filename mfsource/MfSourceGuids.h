// The Media Foundation side's class identifiers and the names its registration and the
// presentation use, defined once (mfsource/MfSourceGuids.cpp).
#pragma once

#include <windows.h>

// {54E37C40-304E-4602-A1C6-260330F45C78}: the byte-stream handler for both file kinds
extern const GUID CLSID_NaloByteStreamHandler;
// {8C2E60D1-8617-4F82-80DF-27C374C92A54}: the shell's property handler for both file kinds
extern const GUID CLSID_NaloPropertyHandler;

namespace mfsource {

// The MIME type of each file kind, wherever one is named.
inline constexpr const wchar_t* SEWAVE_MIME_TYPE = L"audio/x-sewave";
inline constexpr const wchar_t* BGMSTREAM_MIME_TYPE = L"audio/x-bgmstream";

}  // namespace mfsource
