// Registers or unregisters every class of g_Templates: the COM class keys and, for each
// entry with a filter record, its filter mapper entry in the default filter category.
#pragma once

#include <windows.h>

HRESULT AMovieDllRegisterServer2(BOOL bRegister);
