#include "tools/options/CommandLine.h"

#include <algorithm>

#include <CLI/CLI.hpp>

#include "tools/base/UsageError.h"

namespace nalodec {
namespace {

const OptionSpec HELP_OPTION{"help", 'h', nullptr, "show this help"};

// CLI11's spelling of an option's names: "-o,--output" or "--duration".
std::string NamesOf(const OptionSpec& option) {
    std::string names;
    if (option.shortName != 0) names = std::string("-") + option.shortName + ",";
    return names + "--" + option.name;
}

// Help lines end before this column; longer ones go on under their start.
constexpr std::size_t HELP_COLUMNS = 100;

// text as lines that start at column indent (the first already placed there), each ending
// with a newline.
std::string Wrapped(const std::string& text, std::size_t indent) {
    std::string lines;
    std::size_t column = indent;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (column > indent && column + 1 + word.size() > HELP_COLUMNS) {
            lines += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            lines += ' ';
            ++column;
        }
        lines += word;
        column += word.size();
        at = end + 1;
    }
    return lines + "\n";
}

}  // namespace

std::optional<std::string> ParsedOptions::Value(const std::string& name) const {
    const auto found = m_Values.find(name);
    if (found == m_Values.end()) return std::nullopt;
    return found->second;
}

ParsedOptions ParseOptions(const CommandSpec& command, std::span<const std::string> arguments) {
    CLI::App app{command.summary, command.name};
    app.set_help_flag(NamesOf(HELP_OPTION), HELP_OPTION.help);
    // Unknown options are collected and reported in the tool's own words below.
    app.allow_extras();
    ParsedOptions parsed;
    app.add_option("files", parsed.positional);

    // Every option takes each of its occurrences, and a value may be missing, so that a
    // repeated option and a missing value are told apart from CLI11's own messages.
    std::vector<std::pair<const OptionSpec*, CLI::Option*>> added;
    for (const OptionSpec& option : command.options) {
        CLI::Option* entry = nullptr;
        if (option.valueName == nullptr) {
            entry = app.add_flag(NamesOf(option), option.help);
        } else {
            entry = app.add_option(NamesOf(option), option.help)
                        ->type_name(option.valueName)
                        ->expected(0, 1)
                        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
        added.emplace_back(&option, entry);
    }

    // CLI11 reads the arguments from the back.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        parsed.Set(HELP_OPTION.name, "");
        return parsed;
    } catch (const CLI::ParseError& error) {
        throw UsageError(command.name, error.what());
    }

    for (const std::string& extra : app.remaining())
        if (extra != "--") throw UsageError(command.name, "unknown option '" + extra + "'");
    for (const auto& [option, parsedOption] : added) {
        if (parsedOption->count() == 0) continue;
        const std::string name = option->name;
        if (parsedOption->count() > 1) throw UsageError(command.name, "option --" + name + " given twice");
        if (option->valueName == nullptr) {
            parsed.Set(name, "");
            continue;
        }
        const std::vector<std::string>& values = parsedOption->results();
        if (values.empty() || values.front().empty())
            throw UsageError(command.name, "option --" + name + " needs a value");
        parsed.Set(name, values.front());
    }
    return parsed;
}

std::string HelpText(const CommandSpec& command) {
    std::string text = "usage: nalodec " + std::string(command.name) + " " + command.arguments + "\n" +
                       command.summary + "\n\noptions:\n";
    std::vector<const OptionSpec*> options;
    for (const OptionSpec& option : command.options) options.push_back(&option);
    options.push_back(&HELP_OPTION);

    std::vector<std::pair<std::string, const char*>> rows;
    for (const OptionSpec* option : options) {
        std::string left = "    ";
        if (option->shortName != 0) {
            left[0] = '-';
            left[1] = option->shortName;
            left[2] = ',';
        }
        left.append("--").append(option->name);
        if (option->valueName != nullptr) left.append(" ").append(option->valueName);
        rows.emplace_back(left, option->help);
    }
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    for (const auto& [left, help] : rows) {
        text += "  " + left + std::string(width - left.size() + 2, ' ');
        text += Wrapped(help, width + 4);
    }
    return text;
}

}  // namespace nalodec
