#include "tools/platform/BinaryStreams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace nalodec::platform {

namespace {

UINT g_consoleCodePageBefore = 0;

// The console's code page belongs to the console, not to us: give it back on the way out.
void RestoreConsoleCodePage() { SetConsoleOutputCP(g_consoleCodePageBefore); }

}  // namespace

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Our text is UTF-8; a console shows it as such only in its UTF-8 code page.
    g_consoleCodePageBefore = GetConsoleOutputCP();
    if (g_consoleCodePageBefore != 0 && g_consoleCodePageBefore != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreConsoleCodePage);
}

}  // namespace nalodec::platform
