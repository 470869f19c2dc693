// Small registry and filter mapper readers for the registration tests.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <optional>
#include <string>
#include <utility>

std::wstring GuidText(REFGUID guid);
std::wstring ClassKeyName(REFCLSID clsid);

bool RegKeyExists(HKEY root, const std::wstring& key);
// The REG_SZ value's text; "<missing>" or "<not REG_SZ>" when it is not there as text.
std::wstring ReadRegString(HKEY root, const std::wstring& key, const std::wstring& value);
void WriteRegString(HKEY root, const std::wstring& key, const std::wstring& value, const std::wstring& text);

// Raw bytes of a value, for checking what exactly was stored.
std::optional<std::string> ReadRegBytes(HKEY root, const std::wstring& key, const std::wstring& value,
                                        DWORD* type = nullptr);
// The same through the 8-bit API: text values come back in 8-bit characters.
std::optional<std::string> ReadRegBytesA(HKEY root, const std::wstring& key, const std::string& value,
                                         DWORD* type = nullptr);

using MediaTypePair = std::pair<GUID, GUID>;

// How many filters with clsid IFilterMapper2::EnumMatchingFilters yields for the input type,
// at least the merit, and the output type when one is given.
int MapperCount(REFCLSID clsid, const MediaTypePair& input, DWORD merit = MERIT_DO_NOT_USE,
                const std::optional<MediaTypePair>& output = std::nullopt);
bool MapperFinds(REFCLSID clsid, const MediaTypePair& input, DWORD merit,
                 const std::optional<MediaTypePair>& output = std::nullopt);
// The friendly name the mapper holds for clsid in the default filter category, or empty.
std::wstring MapperFriendlyName(REFCLSID clsid);
