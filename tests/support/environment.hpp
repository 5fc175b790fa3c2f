// The process environment, for tests and test tools.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qiv::test {

// A variable's value; empty when it is not set.
std::string environmentValue(std::string_view name);

// Sets (a value) or removes (nullopt) an environment variable for the life
// of the object, then puts back what was there.
class EnvironmentOverride {
public:
    EnvironmentOverride(std::string_view name, const std::optional<std::string>& value);
    ~EnvironmentOverride();
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

}  // namespace qiv::test
