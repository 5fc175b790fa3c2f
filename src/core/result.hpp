// Errors as values: a message, optionally wrapping the error that caused it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace qiv {

class Error {
public:
    Error() = default;
    explicit Error(std::string message) : message_(std::move(message)) {}
    Error(std::string message, Error cause)
        : message_(std::move(message)), cause_(std::make_shared<Error>(std::move(cause))) {}

    // Builds "PREFIX: <cause>" and keeps the cause retrievable.
    static Error wrap(std::string prefix, Error cause) {
        std::string text = std::move(prefix) + ": " + cause.message();
        return Error(std::move(text), std::move(cause));
    }

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }

    // The innermost error of the chain.
    const Error& root() const { return cause_ ? cause_->root() : *this; }

private:
    std::string message_;
    std::shared_ptr<const Error> cause_;
};

// A value or an error. No exceptions cross function boundaries.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    const Error& error() const { return error_; }

private:
    std::optional<T> value_;
    Error error_;
};

// Success or an error, for operations without a value.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}

    static Status success() { return Status(); }

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

}  // namespace qiv
