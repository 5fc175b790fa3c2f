// The child-process runner: the program file given by its path, standard
// input from NUL, standard output and error into one pipe that is read to
// its end, and nothing else of ours inherited.
#include "win/process.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "core/command_line.hpp"
#include "win/handle.hpp"
#include "win/system_error.hpp"
#include "win/wide.hpp"
#include "win/windows.hpp"

namespace qiv::win {
namespace {

// The attribute list of STARTUPINFOEXW, in memory of its own.
class AttributeList {
public:
    AttributeList() = default;
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    ~AttributeList() {
        if (initialized_) DeleteProcThreadAttributeList(get());
    }

    // Room for one attribute; 0 on success, else the system's error code.
    DWORD initialize() {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        memory_.assign(size, std::byte{0});
        if (!InitializeProcThreadAttributeList(get(), 1, 0, &size)) {
            const DWORD code = GetLastError();
            return code;
        }
        initialized_ = true;
        return 0;
    }

    LPPROC_THREAD_ATTRIBUTE_LIST get() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory_.data());
    }

private:
    std::vector<std::byte> memory_;
    bool initialized_ = false;
};

ChildRun failed(Error error) {
    ChildRun run;
    run.error = std::move(error);
    return run;
}

// Reads until every writer has closed its end; 0 at the end, else the
// system's error code.
DWORD readToEnd(HANDLE pipe, std::string& output) {
    std::array<char, 64 * 1024> buffer{};
    while (true) {
        DWORD got = 0;
        if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            const DWORD code = GetLastError();
            return code == ERROR_BROKEN_PIPE ? 0 : code;
        }
        output.append(buffer.data(), got);
    }
}

}  // namespace

ChildRun runCaptured(const std::string& program, const std::vector<std::string>& arguments) {
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;

    UniqueHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!input) {
        const DWORD code = GetLastError();
        return failed(osError("open", "NUL", code));
    }

    // Created without inheritance; only the child's end is made inheritable.
    UniqueHandle readEnd;
    UniqueHandle writeEnd;
    if (!CreatePipe(readEnd.put(), writeEnd.put(), nullptr, 0)) {
        const DWORD code = GetLastError();
        return failed(osError("pipe for", program, code));
    }
    if (!SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        const DWORD code = GetLastError();
        return failed(osError("pipe for", program, code));
    }

    AttributeList attributes;
    if (const DWORD code = attributes.initialize(); code != 0) {
        return failed(osError("fork/exec", program, code));
    }
    // The list must stay alive until the process has been created.
    std::array<HANDLE, 2> inherited{input.get(), writeEnd.get()};
    if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited.data(), sizeof(HANDLE) * inherited.size(), nullptr,
                                   nullptr)) {
        const DWORD code = GetLastError();
        return failed(osError("fork/exec", program, code));
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = writeEnd.get();
    startup.StartupInfo.hStdError = writeEnd.get();
    startup.lpAttributeList = attributes.get();

    const std::wstring application = toWide(program);
    // CreateProcessW may write into the command line, so it gets a copy.
    std::wstring commandLine = toWide(buildCommandLine(arguments));

    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                        &info)) {
        const DWORD code = GetLastError();
        return failed(osError("fork/exec", program, code));
    }
    const ProcessHandles child(info);
    // Only the child holds the writing end now, so its exit ends the read.
    writeEnd.reset();
    input.reset();

    ChildRun run;
    const DWORD readError = readToEnd(readEnd.get(), run.output);
    // After a failed read, a child still writing must not wait on a pipe
    // that nobody reads any more.
    readEnd.reset();

    if (WaitForSingleObject(child.process(), INFINITE) == WAIT_FAILED) {
        const DWORD code = GetLastError();
        run.error = osError("wait for", program, code);
        return run;
    }
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(child.process(), &exitCode)) {
        const DWORD code = GetLastError();
        run.error = osError("exit code of", program, code);
        return run;
    }
    run.exitCode = exitCode;
    if (readError != 0) run.error = osError("read output of", program, readError);
    return run;
}

}  // namespace qiv::win
