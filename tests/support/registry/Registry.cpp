/*
 * Reads and writes registry values and asks the filter mapper which filters match a media type.
 * ReadValueBytes opens the key and fetches a value in two queries; ReadRegBytes and ReadRegBytesA
 * supply the wide or 8-bit call, and ReadRegString makes text of the wide result. MapperFinds
 * reduces MapperCount to yes or no, while MapperFriendlyName reads the category's registry entry
 * instead of asking the mapper. Handles and interfaces are raw pointers here, so a new early
 * return has to release them too.
 */
#include "tests/support/registry/Registry.h"

#include <dshow.h>

#include <vector>

std::wstring GuidText(REFGUID guid) {
    // The text form has 38 characters with braces and dashes, 39 with its terminator.
    WCHAR text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring ClassKeyName(REFCLSID clsid) { return L"CLSID\\" + GuidText(clsid); }

bool RegKeyExists(HKEY root, const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

namespace {

// One value's bytes: query(handle, type, data, size) is the wide or the 8-bit
// RegQueryValueEx for the value, asked once for the size and once for the bytes.
template <class Query>
std::optional<std::string> ReadValueBytes(HKEY root, const std::wstring& key, DWORD* type, Query query) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    DWORD valueType = 0, size = 0;
    LONG error = query(handle, &valueType, nullptr, &size);
    std::string bytes(size, '\0');
    // An empty value is complete after the first query and yields an empty string, which callers
    // can tell from nullopt. If the value grows between the queries, the second one fails and the
    // result is nullopt.
    if (error == ERROR_SUCCESS && size > 0)
        error = query(handle, &valueType, reinterpret_cast<BYTE*>(bytes.data()), &size);
    RegCloseKey(handle);
    if (error != ERROR_SUCCESS) return std::nullopt;
    if (type) *type = valueType;
    // The second query writes back how many bytes it delivered, so a shorter result leaves no
    // padding behind.
    bytes.resize(size);
    return bytes;
}

}  // namespace

std::optional<std::string> ReadRegBytes(HKEY root, const std::wstring& key, const std::wstring& value, DWORD* type) {
    return ReadValueBytes(root, key, type, [&](HKEY handle, DWORD* valueType, BYTE* data, DWORD* size) {
        return RegQueryValueExW(handle, value.c_str(), nullptr, valueType, data, size);
    });
}

std::optional<std::string> ReadRegBytesA(HKEY root, const std::wstring& key, const std::string& value, DWORD* type) {
    return ReadValueBytes(root, key, type, [&](HKEY handle, DWORD* valueType, BYTE* data, DWORD* size) {
        return RegQueryValueExA(handle, value.c_str(), nullptr, valueType, data, size);
    });
}

std::wstring ReadRegString(HKEY root, const std::wstring& key, const std::wstring& value) {
    DWORD type = 0;
    std::optional<std::string> bytes = ReadRegBytes(root, key, value, &type);
    // type is set only when bytes came back, so absence has to be tested first.
    if (!bytes) return L"<missing>";
    if (type != REG_SZ) return L"<not REG_SZ>";
    // Stored strings may lack a terminator, have several, or have an odd byte count. The division
    // drops a stray byte, 9 bytes giving 4 characters, and the loop strips the zeros at the end.
    std::wstring text(bytes->size() / sizeof(WCHAR), L'\0');
    if (!text.empty()) memcpy(text.data(), bytes->data(), text.size() * sizeof(WCHAR));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

void WriteRegString(HKEY root, const std::wstring& key, const std::wstring& value, const std::wstring& text) {
    HKEY handle = nullptr;
    // Opens the key or creates it with its missing parents. A failure is not reported; it shows
    // when the value is read back.
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
        return;
    }
    // An empty name addresses the key's default value. The size includes the terminator: "abc"
    // takes (3 + 1) * 2 = 8 bytes.
    RegSetValueExW(handle, value.empty() ? nullptr : value.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(handle);
}

namespace {

std::wstring ReadBagString(IPropertyBag* bag, const WCHAR* name) {
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    // A missing property or one of another type leaves the text empty, which matches no class id.
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR) text = value.bstrVal;
    VariantClear(&value);
    return text;
}

}  // namespace

int MapperCount(REFCLSID clsid, const MediaTypePair& input, DWORD merit, const std::optional<MediaTypePair>& output) {
    IFilterMapper2* mapper = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&mapper)))) {
        // Tells a mapper that could not be created from one that found nothing; MapperFinds treats
        // both as not found.
        return -1;
    }
    GUID inputTypes[2] = {input.first, input.second};
    GUID outputTypes[2] = {};
    if (output) {
        outputTypes[0] = output->first;
        outputTypes[1] = output->second;
    }
    IEnumMoniker* monikers = nullptr;
    // The type counts are in pairs, so 1 covers a major type and its subtype. Exact matching is
    // off, which lets in filters registered with wildcard types. An input pin is required, an
    // output pin just when an output type is given.
    HRESULT hr = mapper->EnumMatchingFilters(&monikers, 0, FALSE, merit, TRUE, 1, inputTypes, nullptr, nullptr, FALSE,
                                             output.has_value(), output ? 1 : 0, output ? outputTypes : nullptr,
                                             nullptr, nullptr);
    int count = 0;
    const std::wstring wanted = GuidText(clsid);
    IMoniker* moniker = nullptr;
    while (SUCCEEDED(hr) && monikers && monikers->Next(1, &moniker, nullptr) == S_OK) {
        IPropertyBag* bag = nullptr;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
            // Compared without regard to case, because the hex digits may be stored in either.
            if (_wcsicmp(ReadBagString(bag, L"CLSID").c_str(), wanted.c_str()) == 0) ++count;
            bag->Release();
        }
        moniker->Release();
    }
    if (monikers) monikers->Release();
    mapper->Release();
    return count;
}

bool MapperFinds(REFCLSID clsid, const MediaTypePair& input, DWORD merit, const std::optional<MediaTypePair>& output) {
    return MapperCount(clsid, input, merit, output) > 0;
}

std::wstring MapperFriendlyName(REFCLSID clsid) {
    // The default category's entries live below its class key, one per filter.
    const std::wstring instance = ClassKeyName(CLSID_LegacyAmFilterCategory) + L"\\Instance\\" + GuidText(clsid);
    std::wstring name = ReadRegString(HKEY_CLASSES_ROOT, instance, L"FriendlyName");
    // Only absence becomes empty; a value of another type comes back as its marker text.
    return name == L"<missing>" ? L"" : name;
}
