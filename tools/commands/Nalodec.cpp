/*
 * Turns a command line into a run of one command and its outcome into an exit code. RunNalodec
 * wraps Dispatch, which picks the command by its first argument and passes on the rest; errors
 * thrown on the way end up as one message on err. Help and version text goes to out and returns 0.
 */
#include <exception>
#include <new>

#include "NaloVersion.h"

#include "tools/commands/Commands.h"
#include "tools/base/UsageError.h"

namespace nalodec {
namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Feeds the overview alone: Dispatch compares names by itself, so a new command needs an entry
// here and a branch there.
const CommandSpec* const COMMANDS[] = {&INFO_COMMAND, &DECODE_COMMAND, &ENCODE_COMMAND};

void PrintOverview(std::ostream& out) {
    out << "usage: nalodec COMMAND [options]\n"
           "Inspect, play and make SeWave and BGMStream sound files.\n\n"
           "commands:\n";
    for (const CommandSpec* command : COMMANDS) {
        out << "  " << command->name << " " << command->arguments << "\n";
        std::string summary = command->summary;
        // Indents each line of the summary. For "a\nb" the first round writes "a" and moves at to
        // 2, the second finds no newline and writes "b" up to the end. An empty summary prints
        // nothing, and a closing newline adds no blank line.
        for (std::size_t at = 0, next; at < summary.size(); at = next + 1) {
            next = summary.find('\n', at);
            if (next == std::string::npos) next = summary.size();
            out << "      " << summary.substr(at, next - at) << "\n";
        }
    }
    out << "\nEach command's options: nalodec COMMAND --help\n"
           "The tool's version: nalodec --version\n";
}

int Dispatch(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
    if (arguments.empty()) throw UsageError("", "no command given");
    const std::string& command = arguments[0];
    const auto rest = arguments.subspan(1);
    if (command == "--help" || command == "-h" || command == "help") {
        PrintOverview(out);
        return 0;
    }
    if (command == "--version") {
        out << "nalodec " << NALO_VERSION_TEXT << "\n";
        return 0;
    }
    if (command == INFO_COMMAND.name) return RunInfo(rest, out, err);
    if (command == DECODE_COMMAND.name) return RunDecode(rest, out, err);
    if (command == ENCODE_COMMAND.name) return RunEncode(rest, out, err);
    throw UsageError("", "unknown command '" + command + "'");
}

}  // namespace

int RunNalodec(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
    try {
        return Dispatch(arguments, out, err);
    } catch (const UsageError& error) {
        err << "nalodec: " << error.what() << "\n";
        return EXIT_USAGE;
    } catch (const ToolError& error) {
        err << "nalodec: " << error.what() << "\n";
    } catch (const std::bad_alloc&) {
        err << "nalodec: out of memory\n";
    } catch (const std::exception& error) {
        err << "nalodec: " << error.what() << "\n";
    }
    return EXIT_FAILED;
}

}  // namespace nalodec
