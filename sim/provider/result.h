// What a call into the library gives back, in a form that compares and prints well.
#pragma once

#include <windows.h>

#include <concepts>
#include <ostream>
#include <stdexcept>
#include <string>

namespace sim {

// Equal to the Windows constant of the same value, whichever integer type that has.
class ResultCode {
 public:
  constexpr ResultCode() = default;
  template <std::convertible_to<DWORD> Code>
  constexpr ResultCode(Code code) : code_(static_cast<DWORD>(code)) {}

  constexpr DWORD code() const { return code_; }
  constexpr bool ok() const { return code_ == ERROR_SUCCESS; }
  constexpr bool operator==(const ResultCode&) const = default;

  // Such as "SCARD_W_WRONG_CHV (0x8010006B)".
  std::string text() const;

 private:
  DWORD code_ = ERROR_SUCCESS;
};

inline std::ostream& operator<<(std::ostream& out, ResultCode code) { return out << code.text(); }

// Throws if the step failed.
inline void mustSucceed(ResultCode status, const std::string& step) {
  if (!status.ok()) throw std::runtime_error(step + " failed with " + status.text());
}

template <typename Value>
struct Result {
  ResultCode status;
  Value value{};

  bool ok() const { return status.ok(); }

  // The value of a call that has to succeed. Throws if it did not.
  Value operator*() const { return *operator->(); }
  const Value* operator->() const {
    mustSucceed(status, "a call whose value was needed");
    return &value;
  }
};

}  // namespace sim
