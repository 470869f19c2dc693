/*
 * Runs one command and returns its code, unless standard output has failed.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/commands/Commands.h"
#include "tools/platform/Arguments.h"
#include "tools/platform/BinaryStreams.h"
#include "tools/platform/Files.h"

int main(int argc, char** argv) {
    nalodec::platform::UseBinaryStandardStreams();
    const std::vector<std::string> arguments = nalodec::platform::ToolArguments(argc, argv);
    const int code = nalodec::RunNalodec(arguments, std::cout, std::cerr);
    nalodec::platform::LetGoOfReplacedFiles();
    // Flushed before the test, since a failed write may show only when buffered text goes out; the
    // result is then 1 even after a successful command.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "nalodec: cannot write to standard output\n";
        return 1;
    }
    return code;
}
