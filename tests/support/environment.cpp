#include "support/environment.hpp"

#include "win/base/wide.hpp"
#include "win/base/windows.hpp"

namespace qiv::test {
namespace {

std::optional<std::wstring> valueOf(const std::wstring& name) {
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    // The first size counts the terminating null, the second does not: "abc" gives 4, then 3. An
    // empty variable gives 1, then 0, and so stays distinct from an unset one.
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return value;
}

}  // namespace

std::string environmentValue(std::string_view name) {
    const std::optional<std::wstring> value = valueOf(win::toWide(name));
    return value ? win::fromWide(*value) : std::string();
}

// name_ is declared before old_, so it is ready when valueOf reads it.
EnvironmentOverride::EnvironmentOverride(std::string_view name, const std::optional<std::string>& value)
    : name_(win::toWide(name)), old_(valueOf(name_)) {
    SetEnvironmentVariableW(name_.c_str(), value ? win::toWide(*value).c_str() : nullptr);
}

EnvironmentOverride::~EnvironmentOverride() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

}  // namespace qiv::test
