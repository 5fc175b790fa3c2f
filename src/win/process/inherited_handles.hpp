// The attribute list of STARTUPINFOEXW that lets a child inherit the
// given handles and no other of ours.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "win/base/windows.hpp"

namespace qiv::win {

class InheritedHandles {
public:
    InheritedHandles() = default;
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    ~InheritedHandles();

    // Builds the list; a failure of either system call reads
    // "fork/exec PROGRAM: MESSAGE". The handles themselves stay the
    // caller's.
    Status initialize(const std::string& program, std::initializer_list<HANDLE> handles);

    // For STARTUPINFOEXW::lpAttributeList; alive as long as this object.
    LPPROC_THREAD_ATTRIBUTE_LIST get();

private:
    std::vector<std::byte> memory_;
    // The list points into this array until the process is created.
    std::vector<HANDLE> handles_;
    bool initialized_ = false;
};

}  // namespace qiv::win
