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

    // Room for one attribute; a failure reads "fork/exec PROGRAM: ...".
    Status initialize(const std::string& program) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        memory_.assign(size, std::byte{0});
        if (!InitializeProcThreadAttributeList(get(), 1, 0, &size)) return lastError("fork/exec", program);
        initialized_ = true;
        return Status::success();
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

// Reads until every writer has closed its end (the pipe then reports it
// broken); a failure reads "read output of PROGRAM: MESSAGE".
Status readToEnd(HANDLE pipe, const std::string& program, std::string& output) {
    std::array<char, 64 * 1024> buffer{};
    while (true) {
        DWORD got = 0;
        if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) return Status::success();
            return lastError("read output of", program);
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
    if (!input) return failed(lastError("open", "NUL"));

    // Created without inheritance; only the child's end is made inheritable.
    UniqueHandle readEnd;
    UniqueHandle writeEnd;
    if (!CreatePipe(readEnd.put(), writeEnd.put(), nullptr, 0)) return failed(lastError("pipe for", program));
    if (!SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        return failed(lastError("pipe for", program));
    }

    AttributeList attributes;
    if (Status initialized = attributes.initialize(program); !initialized) return failed(initialized.error());
    // The list must stay alive until the process has been created.
    std::array<HANDLE, 2> inherited{input.get(), writeEnd.get()};
    if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited.data(), sizeof(HANDLE) * inherited.size(), nullptr,
                                   nullptr)) {
        return failed(lastError("fork/exec", program));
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
        return failed(lastError("fork/exec", program));
    }
    const ProcessHandles child(info);
    // Only the child holds the writing end now, so its exit ends the read.
    writeEnd.reset();
    input.reset();

    ChildRun run;
    const Status read = readToEnd(readEnd.get(), program, run.output);
    // After a failed read, a child still writing must not wait on a pipe
    // that nobody reads any more.
    readEnd.reset();

    if (WaitForSingleObject(child.process(), INFINITE) == WAIT_FAILED) {
        run.error = lastError("wait for", program);
        return run;
    }
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(child.process(), &exitCode)) {
        run.error = lastError("exit code of", program);
        return run;
    }
    run.exitCode = exitCode;
    if (!read) run.error = read.error();
    return run;
}

}  // namespace qiv::win
