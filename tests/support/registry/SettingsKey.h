// The user's loop settings as the decoder reads them: REG_SZ texts under HKCU
// "Software\NaloCodec\Decoder". Read and written here directly, so no test depends on the
// module's own settings code to set up or check what it stored. Windows only.
#pragma once

#include <optional>
#include <string>

namespace testsupport {

// The key and its parent, with everything below them.
void RemoveSettingsKey();
bool SettingsKeyExists();
// Creates the key when it is missing.
void StoreText(const char* name, const std::string& text);
std::optional<std::string> StoredText(const char* name);

}  // namespace testsupport
