// Owners for system handles: each closes its handle exactly once.
#pragma once

#include <utility>

#include "win/windows.hpp"

namespace qiv::win {

// A kernel handle for which both NULL and INVALID_HANDLE_VALUE mean none.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    // The source is left holding null, so its destructor closes nothing and the handle keeps a
    // single owner.
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    HANDLE get() const { return handle_; }
    // Both values count because system calls differ in how they fail: CreateFileW returns
    // INVALID_HANDLE_VALUE, CreateEventW returns NULL.
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return valid(); }
    // For calls that return a handle through a pointer. The old handle is closed first, since the
    // call's write would otherwise leak it; what the call writes is then owned here.
    HANDLE* put() { reset(); return &handle_; }
    // The caller takes over closing; the destructor then finds null and does nothing.
    HANDLE release() { return std::exchange(handle_, nullptr); }
    void reset(HANDLE handle = nullptr) {
        if (valid()) CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// A FindFirstFileExW search handle.
class FindHandle {
public:
    FindHandle() = default;
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    FindHandle(FindHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    FindHandle& operator=(FindHandle&& other) noexcept {
        // Without this test a self-move would close the search and leave the object empty.
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() { close(); }

    HANDLE get() const { return handle_; }
    // Null is not treated as empty here: FindFirstFileExW reports failure with
    // INVALID_HANDLE_VALUE.
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    void close() {
        // A search handle must be ended with FindClose; CloseHandle is not valid for it, hence a
        // class apart from UniqueHandle.
        if (valid()) FindClose(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The two handles of a started process.
class ProcessHandles {
public:
    ProcessHandles() = default;
    // Takes ownership of both handles in `info`, so the caller must not close them.
    explicit ProcessHandles(const PROCESS_INFORMATION& info)
        : process_(info.hProcess), thread_(info.hThread), processId_(info.dwProcessId) {}

    HANDLE process() const { return process_.get(); }
    HANDLE thread() const { return thread_.get(); }
    DWORD processId() const { return processId_; }

private:
    UniqueHandle process_;
    UniqueHandle thread_;
    DWORD processId_ = 0;
};

// Memory the system allocated with LocalAlloc.
class LocalMemory {
public:
    LocalMemory() = default;
    explicit LocalMemory(void* memory) : memory_(memory) {}
    // Deleting the copy also leaves no implicit move, so the memory is freed by the object that
    // first took it.
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    ~LocalMemory() {
        if (memory_ != nullptr) LocalFree(memory_);
    }
    void* get() const { return memory_; }

private:
    void* memory_ = nullptr;
};

}  // namespace qiv::win
