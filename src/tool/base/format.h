// Bounded formatting, and short texts held in place.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

namespace vornik {

// The library's only formatter. The result is always terminated, and cut when it does not fit. Returns its length.
// There is no floating point and no 64-bit conversion.
[[gnu::format(printf, 2, 3)]] size_t toolFormat(std::span<char> out, const char* format, ...);

// A terminated text of fewer than N characters. Whatever does not fit is cut.
template <size_t N>
class FixedString {
 public:
  constexpr FixedString() = default;
  constexpr explicit FixedString(std::string_view text) { append(text); }

  template <class... Args>
  requires(sizeof...(Args) > 0 && (std::is_scalar_v<Args> && ...)) static FixedString
      format(const char* pattern, Args... args) {
    FixedString text;
    toolFormat(text.storage(), pattern, args...);
    return text;
  }

  constexpr FixedString& append(std::string_view text) {
    const size_t length = size();
    *std::ranges::copy(text.substr(0, N - 1 - length), chars_.data() + length).out = '\0';
    return *this;
  }

  // For a call that writes a terminated text of up to N characters, the terminator included.
  constexpr std::span<char, N> storage() { return std::span(chars_).template first<N>(); }

  constexpr const char* c_str() const { return chars_.data(); }
  constexpr std::string_view view() const { return std::string_view(chars_.data()).substr(0, N - 1); }
  constexpr size_t size() const { return view().size(); }
  constexpr bool empty() const { return chars_[0] == '\0'; }

 private:
  std::array<char, N + 1> chars_{};  // one more, so that it stays terminated whatever is written to storage()
};

// A path, or the name of a reader, a process or a kernel object.
inline constexpr size_t kMaxPath = 260;
using PathString = FixedString<kMaxPath>;

}  // namespace vornik
