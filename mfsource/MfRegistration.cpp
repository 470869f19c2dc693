/*
 * Writes and removes the registry values that tie the .sew and .bgm extensions and their MIME
 * types to a Media Foundation byte stream handler, a property handler, Explorer's detail lists and
 * Windows Media Player. Both entry points walk the same FILE_KINDS table and build key names from
 * the same prefixes, so what one writes the other can find again. Registration overwrites what is
 * there and reports the first failed write. Removal compares stored text with the text
 * registration writes before deleting values whose names other programs may use too, and drops a
 * key only once it is empty.
 */
#include "mfsource/MfRegistration.h"

#include <string>

#include "mfsource/MfSourceGuids.h"

namespace mfsource {

namespace {

// One row per file type. These texts are also what removal compares with the registry: after a
// change to a MIME type or description, values written with the old text no longer match and stay
// behind.
struct FileKind {
    const wchar_t* extension;
    const wchar_t* mimeType;
    const wchar_t* description;
};

const FileKind FILE_KINDS[] = {{L".sew", SEWAVE_MIME_TYPE, L"SeWave audio"},
                               {L".bgm", BGMSTREAM_MIME_TYPE, L"BGMStream audio"}};

// The prefixes ending in a backslash get an extension or MIME type appended to form a key name.
// LIBRARY_EXTENSIONS has none because it is a whole key, in which each extension is a value.
const wchar_t* const BYTE_STREAM_HANDLERS = L"SOFTWARE\\Microsoft\\Windows Media Foundation\\ByteStreamHandlers\\";
const wchar_t* const PROPERTY_HANDLERS =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\";
const wchar_t* const PLAYER_EXTENSIONS = L"SOFTWARE\\Microsoft\\Multimedia\\WMPlayer\\Extensions\\";
const wchar_t* const PLAYER_MIME_TYPES = L"SOFTWARE\\Microsoft\\Multimedia\\WMPlayer\\MIME Types\\";
const wchar_t* const LIBRARY_EXTENSIONS = L"SOFTWARE\\Microsoft\\MediaPlayer\\MLS\\Extensions";
const wchar_t* const FILE_TYPE_DETAILS = L"SystemFileAssociations\\";
const wchar_t* const MIME_DATABASE = L"MIME\\Database\\Content Type\\";

// The player may play, take from a dropped folder or a CD, and add to its library (1|2|4|8),
// and plays through DirectShow (7).
constexpr DWORD PLAYER_PERMISSIONS = 15;
constexpr DWORD PLAYER_RUNTIME_DIRECTSHOW = 7;

// Also the marker by which removal recognises the three detail values of an extension, so it must
// equal the stored text, apart from case.
const wchar_t* const FULL_DETAILS =
    L"prop:System.Media.Duration;System.Audio.SampleRate;System.Audio.ChannelCount;System.Audio.EncodingBitrate;"
    L"System.Audio.Format;System.ItemTypeText;System.Size;System.DateModified";
const wchar_t* const PREVIEW_DETAILS =
    L"prop:System.Media.Duration;System.Audio.SampleRate;System.Audio.ChannelCount;System.Audio.EncodingBitrate;"
    L"System.Size";
const wchar_t* const INFO_TIP = L"prop:System.ItemTypeText;System.Media.Duration;System.Audio.SampleRate;System.Size";

// The braced form takes 38 characters and a terminator, so 40 is enough. StringFromGUID2 gives 0
// when the text does not fit, which becomes an empty string that both callers check for.
std::wstring GuidText(REFGUID guid) {
    WCHAR text[40] = {};
    return StringFromGUID2(guid, text, 40) ? std::wstring(text) : std::wstring();
}

// Creates the key when it is missing. A null valueName sets the key's default value. The size is
// in bytes and counts the terminator, as REG_SZ data requires: "audio" is stored as 12 bytes.
LONG SetString(HKEY root, const std::wstring& keyName, const wchar_t* valueName, const std::wstring& text) {
    return RegSetKeyValueW(root, keyName.c_str(), valueName, REG_SZ, text.c_str(),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LONG SetDword(HKEY root, const std::wstring& keyName, const wchar_t* valueName, DWORD value) {
    return RegSetKeyValueW(root, keyName.c_str(), valueName, REG_DWORD, &value, sizeof value);
}

// The value's text, or empty when the key or the value is missing or is no string.
std::wstring GetString(HKEY root, const std::wstring& keyName, const wchar_t* valueName) {
    WCHAR text[512] = {};
    DWORD size = sizeof text - sizeof(WCHAR);
    // Text too long for the buffer fails here as well and reads as empty, so a marker text has to
    // fit in it.
    if (RegGetValueW(root, keyName.c_str(), valueName, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
        return {};
    }
    return text;
}

// An empty first text matches nothing, so a missing value, which GetString reads as empty, is
// never taken for ours.
bool SameText(const std::wstring& a, const std::wstring& b) {
    return !a.empty() && _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// Deletes the key when nothing is left in it: no values, no subkeys.
void DeleteKeyIfEmpty(HKEY root, const std::wstring& keyName) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD subkeys = 0, values = 0;
    // A set default value counts among the values, so a key holding only that one is kept. So is a
    // key whose query fails.
    const LONG queried = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                          nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (queried == ERROR_SUCCESS && subkeys == 0 && values == 0) RegDeleteKeyW(root, keyName.c_str());
}

// Deletes one value when it holds the text given, then the key if it is left empty.
void DeleteValueIfOurs(HKEY root, const std::wstring& keyName, const wchar_t* valueName, const std::wstring& ours) {
    if (!SameText(GetString(root, keyName, valueName), ours)) return;
    RegDeleteKeyValueW(root, keyName.c_str(), valueName);
    DeleteKeyIfEmpty(root, keyName);
}

// Deletes every value named, when the key's marker value is ours, then the key if empty.
void DeleteValuesIfOurs(HKEY root, const std::wstring& keyName, const wchar_t* markerName, const std::wstring& marker,
                        std::initializer_list<const wchar_t*> valueNames) {
    // The marker is checked once, before the loop, because it is itself among the values deleted.
    if (!SameText(GetString(root, keyName, markerName), marker)) return;
    for (const wchar_t* name : valueNames) RegDeleteKeyValueW(root, keyName.c_str(), name);
    DeleteKeyIfEmpty(root, keyName);
}

// The results are already computed when this runs: every call in the braces has been made, in
// order, even after one failed. Only the first error is returned, as an HRESULT.
HRESULT FirstFailure(std::initializer_list<LONG> results) {
    for (LONG result : results) {
        if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(result);
    }
    return S_OK;
}

}  // namespace

// Writes under HKEY_LOCAL_MACHINE, which normally takes administrator rights. A failure in one
// file kind returns before the next kind is begun.
HRESULT RegisterMediaFoundation() {
    const std::wstring handler = GuidText(CLSID_NaloByteStreamHandler);
    const std::wstring properties = GuidText(CLSID_NaloPropertyHandler);
    if (handler.empty() || properties.empty()) return E_FAIL;

    for (const FileKind& kind : FILE_KINDS) {
        const std::wstring extension = kind.extension;
        const std::wstring mime = kind.mimeType;
        const std::wstring playerExtension = PLAYER_EXTENSIONS + extension;
        const std::wstring details = FILE_TYPE_DETAILS + extension;
        const HRESULT hr = FirstFailure({
            // The resolver asks each key for a value named by the handler's class identifier.
            SetString(HKEY_LOCAL_MACHINE, BYTE_STREAM_HANDLERS + extension, handler.c_str(), kind.description),
            SetString(HKEY_LOCAL_MACHINE, BYTE_STREAM_HANDLERS + mime, handler.c_str(), kind.description),
            SetString(HKEY_LOCAL_MACHINE, PROPERTY_HANDLERS + extension, nullptr, properties),
            SetString(HKEY_CLASSES_ROOT, details, L"FullDetails", FULL_DETAILS),
            SetString(HKEY_CLASSES_ROOT, details, L"PreviewDetails", PREVIEW_DETAILS),
            SetString(HKEY_CLASSES_ROOT, details, L"InfoTip", INFO_TIP),
            SetString(HKEY_CLASSES_ROOT, extension, L"Content Type", mime),
            SetString(HKEY_CLASSES_ROOT, extension, L"PerceivedType", L"audio"),
            SetString(HKEY_CLASSES_ROOT, MIME_DATABASE + mime, L"Extension", extension),
            SetString(HKEY_LOCAL_MACHINE, playerExtension, L"MediaType.Description", kind.description),
            SetDword(HKEY_LOCAL_MACHINE, playerExtension, L"Permissions", PLAYER_PERMISSIONS),
            SetDword(HKEY_LOCAL_MACHINE, playerExtension, L"Runtime", PLAYER_RUNTIME_DIRECTSHOW),
            SetString(HKEY_LOCAL_MACHINE, playerExtension, L"PerceivedType", L"audio"),
            SetString(HKEY_LOCAL_MACHINE, PLAYER_MIME_TYPES + mime, L"Extension.Key", extension),
            SetString(HKEY_LOCAL_MACHINE, LIBRARY_EXTENSIONS, extension.c_str() + 1, L"audio"),
        });
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT UnregisterMediaFoundation() {
    const std::wstring handler = GuidText(CLSID_NaloByteStreamHandler);
    const std::wstring properties = GuidText(CLSID_NaloPropertyHandler);
    // An empty value name would address a key's default value, so nothing is deleted without the
    // identifiers' text. Removal reports S_OK on every path.
    if (handler.empty() || properties.empty()) return S_OK;

    for (const FileKind& kind : FILE_KINDS) {
        const std::wstring extension = kind.extension;
        const std::wstring mime = kind.mimeType;
        for (const std::wstring& key : {BYTE_STREAM_HANDLERS + extension, BYTE_STREAM_HANDLERS + mime}) {
            RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), handler.c_str());  // named by our identifier
            // Other handlers registered for the same extension or MIME type have values of their
            // own here, and those keep the key.
            DeleteKeyIfEmpty(HKEY_LOCAL_MACHINE, key);
        }
        DeleteValueIfOurs(HKEY_LOCAL_MACHINE, PROPERTY_HANDLERS + extension, nullptr, properties);
        DeleteValuesIfOurs(HKEY_CLASSES_ROOT, FILE_TYPE_DETAILS + extension, L"FullDetails", FULL_DETAILS,
                           {L"FullDetails", L"PreviewDetails", L"InfoTip"});
        // Content Type decides for both values: if another program has since set a different type,
        // its PerceivedType stays too.
        DeleteValuesIfOurs(HKEY_CLASSES_ROOT, extension, L"Content Type", mime, {L"Content Type", L"PerceivedType"});
        DeleteValueIfOurs(HKEY_CLASSES_ROOT, MIME_DATABASE + mime, L"Extension", extension);
        DeleteValuesIfOurs(HKEY_LOCAL_MACHINE, PLAYER_EXTENSIONS + extension, L"MediaType.Description",
                           kind.description, {L"MediaType.Description", L"Permissions", L"Runtime", L"PerceivedType"});
        DeleteValueIfOurs(HKEY_LOCAL_MACHINE, PLAYER_MIME_TYPES + mime, L"Extension.Key", extension);
        // Skipping the first character drops the dot, so ".sew" is listed as "sew". Both file
        // kinds share this key, so it can become empty only after the last of them is removed.
        DeleteValueIfOurs(HKEY_LOCAL_MACHINE, LIBRARY_EXTENSIONS, extension.c_str() + 1, L"audio");
    }
    return S_OK;
}

}  // namespace mfsource
