// Where the module under test lies, as a Windows path (NALO_MODULE_PATH, set by the build).
#pragma once

#include <string>

std::wstring ModulePath();
