#include "win/base/late_bind_probe.hpp"

#include <string>

namespace qiv::win {

late_binding::AnyFunction resolveForTest(std::string_view library, late_binding::LibrarySearch search,
                                         std::string_view function, late_binding::Need need,
                                         late_binding::SystemLibraryLoading loading) {
    using late_binding::WithoutSearchFlag;
    const std::string libraryName(library);
    const std::string functionName(function);
    const bool isKernel = libraryName == "kernel32.dll";
    late_binding::LibraryBinding binding{libraryName.c_str(), search,
                                         isKernel ? WithoutSearchFlag::AlreadyLoaded : WithoutSearchFlag::FullPath};
    return late_binding::lookUp(binding, functionName.c_str(), need, loading);
}

}  // namespace qiv::win
