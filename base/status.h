// Status and StatusOr: the error values of the whole program.
//
// A Status is either ok or carries one human-readable, one-line message with
// no code. Messages are exact: users read them and tests compare them whole.
// Each layer that adds context wraps the message once ("open PATH: REASON").
#ifndef TPLFORGE_BASE_STATUS_H_
#define TPLFORGE_BASE_STATUS_H_

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace base {

class Status {
 public:
  // An ok status.
  Status() = default;

  // A failed status with the given message. The message may be empty only
  // when the caller really has nothing to say; ok() is still false.
  static Status Error(std::string message) {
    Status s;
    s.message_ = std::move(message);
    return s;
  }

  bool ok() const { return !message_.has_value(); }

  // REQUIRES: !ok()
  const std::string& message() const { return *message_; }

 private:
  std::optional<std::string> message_;
};

// Either a value of type T or a failed Status.
template <typename T>
class StatusOr {
 public:
  StatusOr(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  StatusOr(Status status) : v_(std::move(status)) {}  // NOLINT
  // REQUIRES: !status.ok() when constructing from a Status.

  bool ok() const { return std::holds_alternative<T>(v_); }

  // The failure; an ok Status when a value is held.
  Status status() const { return ok() ? Status() : std::get<Status>(v_); }

  // REQUIRES: ok()
  T& value() & { return std::get<T>(v_); }
  const T& value() const& { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, Status> v_;
};

}  // namespace base

#endif  // TPLFORGE_BASE_STATUS_H_
