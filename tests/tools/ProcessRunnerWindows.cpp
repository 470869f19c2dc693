#include "tests/tools/ProcessRunner.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "tools/platform/WideText.h"

namespace tooltest {
namespace {

using nalodec::platform::Widen;

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it
// has blanks or quotes, backslashes doubled only where a quote follows them.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

std::wstring CommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    std::wstring line = Quoted(Widen(program));
    for (const std::string& argument : arguments) line += L" " + Quoted(Widen(argument));
    return line;
}

HANDLE OpenNul(DWORD access) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
}

// Standard input is in, or the NUL device when in is null.
PROCESS_INFORMATION Start(const std::string& program, const std::vector<std::string>& arguments, HANDLE in, HANDLE out,
                          HANDLE err, DWORD flags) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    const HANDLE nul = OpenNul(GENERIC_READ);
    startup.hStdInput = in != nullptr ? in : nul;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::wstring line = CommandLine(program, arguments);
    PROCESS_INFORMATION process{};
    // Wine sometimes fails to start a process while many others start at once; a moment
    // later the same start succeeds.
    constexpr int ATTEMPTS = 5;
    bool started = false;
    DWORD error = 0;
    for (int attempt = 1; !started && attempt <= ATTEMPTS; ++attempt) {
        started =
            CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &process);
        if (!started) {
            error = GetLastError();
            if (attempt < ATTEMPTS) Sleep(static_cast<DWORD>(200 * attempt));
        }
    }
    CloseHandle(nul);
    if (!started)
        throw std::runtime_error("CreateProcessW failed for " + program + " (error " + std::to_string(error) + ")");
    CloseHandle(process.hThread);
    return process;
}

void Drain(HANDLE pipe, std::string& sink) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) sink.append(buffer, got);
}

// All of bytes, or as much as the reader takes before it closes its end; then the end.
void Feed(HANDLE pipe, const std::string& bytes) {
    std::size_t fed = 0;
    DWORD written = 0;
    while (fed < bytes.size() &&
           WriteFile(pipe, bytes.data() + fed, static_cast<DWORD>(std::min<std::size_t>(bytes.size() - fed, 1 << 16)),
                     &written, nullptr))
        fed += written;
    CloseHandle(pipe);
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds deadline, const std::optional<std::string>& input) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    HANDLE inRead = nullptr, inWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherited, 0) || !CreatePipe(&errRead, &errWrite, &inherited, 0) ||
        (input && !CreatePipe(&inRead, &inWrite, &inherited, 0)))
        throw std::runtime_error("CreatePipe failed");
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    if (input) SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);

    ProcessResult result;
    const PROCESS_INFORMATION process = Start(program, arguments, inRead, outWrite, errWrite, 0);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (input) CloseHandle(inRead);
    // A thread for each pipe, so that none fills while another is served.
    std::thread outReader(Drain, outRead, std::ref(result.out));
    std::thread errReader(Drain, errRead, std::ref(result.err));
    std::thread inWriter;
    if (input) inWriter = std::thread(Feed, inWrite, std::cref(*input));

    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(deadline.count())) != WAIT_OBJECT_0) {
        result.timedOut = true;
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    outReader.join();
    errReader.join();
    if (inWriter.joinable()) inWriter.join();
    CloseHandle(outRead);
    CloseHandle(errRead);
    DWORD code = 0;
    if (!result.timedOut && GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
    CloseHandle(process.hProcess);
    return result;
}

RunningProcess::RunningProcess(const std::string& program, const std::vector<std::string>& arguments) {
    const HANDLE nul = OpenNul(GENERIC_WRITE);
    // A console of its own, which Interrupt attaches to for the Ctrl-Break.
    const PROCESS_INFORMATION process =
        Start(program, arguments, nullptr, nul, nul, CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP);
    CloseHandle(nul);
    m_Process = process.hProcess;
    m_ProcessId = process.dwProcessId;
}

RunningProcess::~RunningProcess() {
    TerminateProcess(m_Process, 1);
    WaitForSingleObject(m_Process, INFINITE);
    CloseHandle(m_Process);
}

bool RunningProcess::Interrupt() {
    // Control events go to the processes of a console: this one joins the tool's for the
    // moment of sending, ignoring the event itself.
    FreeConsole();
    if (!AttachConsole(m_ProcessId)) return false;
    SetConsoleCtrlHandler(nullptr, TRUE);
    const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, m_ProcessId);
    FreeConsole();
    return sent;
}

std::optional<int> RunningProcess::Wait(std::chrono::milliseconds deadline) {
    if (WaitForSingleObject(m_Process, static_cast<DWORD>(deadline.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(m_Process, &code);
    return static_cast<int>(code);
}

// The build hands a host path; under Wine the host's root is drive Z:.
std::string NalodecPath() {
    const std::string path = NALODEC_PATH;
    return !path.empty() && path[0] == '/' ? "Z:" + path : path;
}

ProcessResult RunNalodec(const std::vector<std::string>& arguments, const std::optional<std::string>& input) {
    return RunProcess(NalodecPath(), arguments, std::chrono::seconds(60), input);
}

}  // namespace tooltest
