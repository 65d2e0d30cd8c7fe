#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace clavis {

// An error message, or nothing: what loading and parsing return instead of throwing.
// Never dropped unread: a caller handles it, or casts it to void with the reason.
class [[nodiscard]] Status {
public:
    Status() = default;
    static Status Error(std::string message) { Status s; s.error_ = std::move(message); return s; }
    bool Ok() const { return !error_.has_value(); }
    explicit operator bool() const { return Ok(); }
    const std::string& Message() const { static const std::string none; return error_ ? *error_ : none; }
private:
    std::optional<std::string> error_;
};

// A value, or an error message; never dropped unread either.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    // Expects a failed Status: the variant then holds a Status whatever it says, so a default one
    // would make a Result that is not Ok and has an empty message.
    Result(Status error) : value_(std::move(error)) {}
    static Result Error(std::string message) { return Result(Status::Error(std::move(message))); }

    bool Ok() const { return std::holds_alternative<T>(value_); }
    explicit operator bool() const { return Ok(); }
    T& Value() { return std::get<T>(value_); }
    const T& Value() const { return std::get<T>(value_); }
    T& operator*() { return Value(); }
    T* operator->() { return &Value(); }
    const std::string& Message() const {
        static const std::string none;
        return Ok() ? none : std::get<Status>(value_).Message();
    }
    Status AsStatus() const { return Ok() ? Status() : std::get<Status>(value_); }

private:
    std::variant<T, Status> value_;
};

}  // namespace clavis
