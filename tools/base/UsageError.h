// A command line the tool cannot act on: reported with a pointer to the help, exit code 2.
#pragma once

#include <string>

#include "tools/base/ToolError.h"

namespace nalodec {

class UsageError : public ToolError {
public:
    // command is a subcommand's name, or empty for the tool as a whole.
    UsageError(const std::string& command, const std::string& what)
        : ToolError((command.empty() ? "" : command + ": ") + what + " (see 'nalodec " +
                    (command.empty() ? "" : command + " ") + "--help')") {}
};

}  // namespace nalodec
