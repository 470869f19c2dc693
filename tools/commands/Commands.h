// The subcommands of nalodec. Each takes its arguments after the subcommand's name,
// prints its results on out and returns the exit code; failures are thrown as ToolError.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "tools/options/CommandLine.h"

namespace nalodec {

extern const CommandSpec INFO_COMMAND;
extern const CommandSpec DECODE_COMMAND;
extern const CommandSpec ENCODE_COMMAND;

int RunInfo(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);
int RunDecode(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);
int RunEncode(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

// Whole program: "nalodec COMMAND ...", "nalodec --help". Catches every failure and
// reports it as one "nalodec: ..." line on err.
int RunNalodec(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace nalodec
