/*
 * Turns a command's argument list into positional arguments and named option values, and prints
 * the help from the same option table. ParseOptions looks up each option through FindLong or
 * FindShort, and stores it under its long name whichever form was typed. Mistakes end the parse
 * with a UsageError that carries the command's name.
 */
#include "tools/CommandLine.h"

#include <algorithm>

#include "tools/UsageError.h"

namespace nalodec {
namespace {

const OptionSpec HELP_OPTION{"help", 'h', nullptr, "show this help"};

// The help option is matched before the command's table, so every command has it without listing
// it, and a table entry of the same name would never be reached.
const OptionSpec* FindLong(const CommandSpec& command, const std::string& name) {
    if (name == HELP_OPTION.name) return &HELP_OPTION;
    for (const OptionSpec& option : command.options)
        if (name == option.name) return &option;
    return nullptr;
}

const OptionSpec* FindShort(const CommandSpec& command, char name) {
    if (name == HELP_OPTION.shortName) return &HELP_OPTION;
    // A shortName of 0 means the option has only a long form.
    for (const OptionSpec& option : command.options)
        if (option.shortName != 0 && name == option.shortName) return &option;
    return nullptr;
}

}  // namespace

std::optional<std::string> ParsedOptions::Value(const std::string& name) const {
    const auto found = m_Values.find(name);
    if (found == m_Values.end()) return std::nullopt;
    return found->second;
}

ParsedOptions ParseOptions(const CommandSpec& command, std::span<const std::string> arguments) {
    ParsedOptions parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is too short to be an option and counts as positional, as does everything
        // after "--".
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            parsed.positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }

        const OptionSpec* option = nullptr;
        std::optional<std::string> inlineValue;
        if (argument[1] == '-') {
            const auto equals = argument.find('=');
            // In "--loop-count=3" the first '=' is at 12, so the name is the 10 characters from 2
            // and the value is "3"; later '=' signs stay in the value.
            option = FindLong(command, argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
            if (equals != std::string::npos) inlineValue = argument.substr(equals + 1);
        } else {
            option = FindShort(command, argument[1]);
            // The rest of a short option is its value: "-oa.wav" gives "a.wav". Flags therefore
            // cannot be grouped, and "-yh" fails because y takes no value.
            if (argument.size() > 2) inlineValue = argument.substr(2);
        }
        if (option == nullptr) throw UsageError(command.name, "unknown option '" + argument + "'");
        if (parsed.Has(option->name)) throw UsageError(command.name, "option --" + std::string(option->name) + " given twice");

        if (option->valueName == nullptr) {
            if (inlineValue) throw UsageError(command.name, "option --" + std::string(option->name) + " takes no value");
            parsed.Set(option->name, "");
            continue;
        }
        if (!inlineValue) {
            if (i + 1 == arguments.size())
                throw UsageError(command.name, "option --" + std::string(option->name) + " needs a value");
            // The next argument is taken whatever it looks like, so "--loop-count -1" works; the
            // increment keeps it from being parsed again.
            inlineValue = arguments[++i];
        }
        parsed.Set(option->name, *inlineValue);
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
    // The longest left column sets the width: with 22 characters, a row of 16 gets 22 - 16 + 2 = 8
    // spaces before its help.
    for (const auto& [left, help] : rows) text += "  " + left + std::string(width - left.size() + 2, ' ') + help + "\n";
    return text;
}

}  // namespace nalodec
