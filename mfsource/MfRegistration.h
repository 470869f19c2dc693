// Where the system's media and shell components look for our classes, written and
// removed in the module's own registry view:
//   - Media Foundation's byte-stream handlers, by extension and by MIME type;
//   - the shell's property handler for each extension, and the properties each file type
//     shows in Explorer's details, preview pane and info tip;
//   - the classic media player's extension and MIME entries, and its library's
//     classification as audio;
//   - the extension's content and perceived type, and the MIME database's extension.
// Removal takes away only what still holds our values.
#pragma once

#include <windows.h>

namespace mfsource {

// S_OK, or the first registry failure as an HRESULT.
HRESULT RegisterMediaFoundation();
// Always S_OK: what is not ours, or is gone already, stays as it is.
HRESULT UnregisterMediaFoundation();

}  // namespace mfsource
