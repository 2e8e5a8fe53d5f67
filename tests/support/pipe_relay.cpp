// pipe_relay PROGRAM [ARGUMENTS...]
//
// Runs a Windows program with its standard input on an anonymous Windows
// pipe, as WinBoard starts an engine, and copies this process's own
// standard input into that pipe. Under Wine a test's own pipe is a Unix
// pipe; through the relay the engine reads the kind of pipe WinBoard gives
// it. Standard output and error are
// passed on unchanged; the exit status is the program's. Ending the relay
// ends the program.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

namespace {

// The command line after this program's own name, as typed.
const char *program_command_line() {
    const char *p = GetCommandLineA();
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p) {
        }
        if (*p)
            ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

HANDLE child = nullptr;

// The program may end (on "quit") while the relay still waits for input
// to copy: the relay ends with it.
DWORD WINAPI follow_child(void *) {
    WaitForSingleObject(child, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(child, &status);
    ExitProcess(status);
}

int fail(const char *what) {
    std::fprintf(stderr, "pipe_relay: %s failed (error %lu)\n", what, GetLastError());
    return 2;
}

}  // namespace

int main() {
    const char *command = program_command_line();
    if (!*command) {
        std::fprintf(stderr, "usage: pipe_relay PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return fail("CreatePipe");
    // Only the program's end is inherited, so that it sees the end of input
    // when the relay closes its own.
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE), errors = GetStdHandle(STD_ERROR_HANDLE);
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(errors, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    // The program belongs to a job that ends with the relay, so a test that
    // kills the relay leaves nothing running.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job ||
        !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return fail("CreateJobObject");

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    static char commandLine[32768];
    lstrcpynA(commandLine, command, sizeof commandLine);
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &process))
        return fail("CreateProcess");
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    CloseHandle(readEnd);
    child = process.hProcess;
    CreateThread(nullptr, 0, follow_child, nullptr, 0, nullptr);

    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    DWORD got = 0, put = 0;
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0)
        if (!WriteFile(writeEnd, buffer, got, &put, nullptr))
            break;
    CloseHandle(writeEnd);
    WaitForSingleObject(child, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(child, &status);
    return int(status);
}
