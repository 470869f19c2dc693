/*
 * Builds the text of a JSON object by appending key and value pairs to one string. The typed
 * setters turn their value into JSON text and hand it to Member, which returns the object so that
 * calls can be chained.
 */
#include "tools/commands/JsonText.h"

#include <charconv>
#include <cstdio>

namespace nalodec {

std::string JsonString(const std::string& value) {
    std::string quoted = "\"";
    for (const char c : value) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    quoted += escaped;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

// Only the key is escaped here; json goes in as it stands and must already be valid JSON text.
JsonObject& JsonObject::Member(const char* key, const std::string& json) {
    if (!m_Members.empty()) m_Members += ", ";
    m_Members += JsonString(key) + ": " + json;
    return *this;
}

JsonObject& JsonObject::Text(const char* key, const std::string& value) { return Member(key, JsonString(value)); }

JsonObject& JsonObject::Whole(const char* key, std::optional<std::uint64_t> value) {
    return Member(key, value ? std::to_string(*value) : "null");
}

JsonObject& JsonObject::Real(const char* key, std::optional<double> value) {
    if (!value) return Null(key);
    char text[64];
    // to_chars writes no terminator, so the string is cut at written.ptr.
    const auto written = std::to_chars(text, text + sizeof text, *value);
    return Member(key, std::string(text, written.ptr));
}

JsonObject& JsonObject::Flag(const char* key, bool value) { return Member(key, value ? "true" : "false"); }

JsonObject& JsonObject::Null(const char* key) { return Member(key, "null"); }

}  // namespace nalodec
