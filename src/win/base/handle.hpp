// Owners for system handles: each closes its handle exactly once.
#pragma once

#include <utility>

#include "win/base/windows.hpp"

namespace qiv::win {

// The owner of one handle of a kind. `Kind` tells the value type
// (`Value`), the value that means none (`none()`), which values are
// handles (`valid`) and how one is closed (`close`). Moving hands the
// handle on; release() gives it up without closing it.
template <typename Kind>
class UniqueAny {
public:
    using Value = typename Kind::Value;

    UniqueAny() = default;
    explicit UniqueAny(Value value) : value_(value) {}
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    ~UniqueAny() { reset(); }

    Value get() const { return value_; }
    bool valid() const { return Kind::valid(value_); }
    explicit operator bool() const { return valid(); }
    // For a call that writes a new handle: the old one is closed first.
    Value* put() {
        reset();
        return &value_;
    }
    Value release() { return std::exchange(value_, Kind::none()); }
    void reset(Value value = Kind::none()) {
        if (valid()) Kind::close(value_);
        value_ = value;
    }

private:
    Value value_ = Kind::none();
};

// A kernel handle, for which both NULL and INVALID_HANDLE_VALUE mean none.
struct KernelHandleKind {
    using Value = HANDLE;
    static Value none() { return nullptr; }
    static bool valid(Value value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static void close(Value value) { CloseHandle(value); }
};
using UniqueHandle = UniqueAny<KernelHandleKind>;

// A FindFirstFileExW search handle.
struct FindHandleKind {
    using Value = HANDLE;
    static Value none() { return INVALID_HANDLE_VALUE; }
    static bool valid(Value value) { return value != INVALID_HANDLE_VALUE && value != nullptr; }
    static void close(Value value) { FindClose(value); }
};
using FindHandle = UniqueAny<FindHandleKind>;

// Memory the system allocated with LocalAlloc.
struct LocalMemoryKind {
    using Value = void*;
    static Value none() { return nullptr; }
    static bool valid(Value value) { return value != nullptr; }
    static void close(Value value) { LocalFree(value); }
};
using LocalMemory = UniqueAny<LocalMemoryKind>;

// The two handles of a started process.
class ProcessHandles {
public:
    ProcessHandles() = default;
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

}  // namespace qiv::win
