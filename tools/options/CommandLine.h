// Options of one subcommand, from one table: parsed by CLI11 ("--name value",
// "--name=value", "-x value", "-xvalue", flags, "--" before file names that start with a
// dash), and the help text in the tool's own layout.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nalodec {

struct OptionSpec {
    const char* name;       // long name without the dashes
    char shortName;         // 0 for none
    const char* valueName;  // null for a flag
    const char* help;
};

struct CommandSpec {
    const char* name;
    const char* arguments;  // "FILE -o OUT"
    const char* summary;
    std::vector<OptionSpec> options;
};

class ParsedOptions {
public:
    std::vector<std::string> positional;

    bool Has(const std::string& name) const { return m_Values.count(name) != 0; }
    std::optional<std::string> Value(const std::string& name) const;
    void Set(const std::string& name, std::string value) { m_Values[name] = std::move(value); }

private:
    std::map<std::string, std::string> m_Values;
};

// Throws UsageError on an unknown option, a missing value or a repeated option.
// "--help" is always known and makes Has("help") true.
ParsedOptions ParseOptions(const CommandSpec& command, std::span<const std::string> arguments);

std::string HelpText(const CommandSpec& command);

}  // namespace nalodec
