#include "win/process/inherited_handles.hpp"

#include "win/base/system_error.hpp"

namespace qiv::win {

InheritedHandles::~InheritedHandles() {
    if (initialized_) DeleteProcThreadAttributeList(get());
}

Status InheritedHandles::initialize(const std::string& program, std::initializer_list<HANDLE> handles) {
    handles_.assign(handles.begin(), handles.end());
    // The first call only asks for the size; it fails by design.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    memory_.assign(size, std::byte{0});
    if (!InitializeProcThreadAttributeList(get(), 1, 0, &size)) return lastError("fork/exec", program);
    initialized_ = true;
    if (!UpdateProcThreadAttribute(get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   sizeof(HANDLE) * handles_.size(), nullptr, nullptr)) {
        return lastError("fork/exec", program);
    }
    return Status::success();
}

LPPROC_THREAD_ATTRIBUTE_LIST InheritedHandles::get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory_.data());
}

}  // namespace qiv::win
