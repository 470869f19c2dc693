// One JSON object on one line, written key by key: what info --json prints per file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nalodec {

class JsonObject {
public:
    JsonObject& Text(const char* key, const std::string& value);
    JsonObject& Whole(const char* key, std::optional<std::uint64_t> value);  // null for nothing
    JsonObject& Real(const char* key, std::optional<double> value);          // shortest exact form
    JsonObject& Flag(const char* key, bool value);
    JsonObject& Null(const char* key);

    std::string Line() const { return "{" + m_Members + "}\n"; }

private:
    JsonObject& Member(const char* key, const std::string& json);
    std::string m_Members;
};

// value as a JSON string, quoted, with the characters JSON requires escaped.
std::string JsonString(const std::string& value);

}  // namespace nalodec
