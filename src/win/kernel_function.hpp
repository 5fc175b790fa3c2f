// kernel32 functions that only some Windows releases export, looked up by
// name in the already loaded kernel32 (nothing is loaded for it).
#pragma once

#include "win/windows.hpp"

namespace qiv::win {

// The function, or null where this system lacks it.
template <typename Function>
Function kernelFunction(const char* name) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

}  // namespace qiv::win
