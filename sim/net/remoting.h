// The wire format of remote calls: requests are decoded, results and exceptions encoded. A request that ends early is
// refused with a status word, and one that is malformed in another way with kMalformedCall.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/card.h"
#include "sim/net/exception.h"

namespace sim::net {

inline constexpr std::string_view kServiceName = "MSCM";
inline constexpr uint8_t kRequestTag = 0xD8;
inline constexpr size_t kRequestHeaderSize = 18;

// An array that may be missing, which is not the same as an empty one.
using Array = std::optional<Bytes>;

enum class Type { kBool, kByte, kInt, kString, kArray };

// A string stays in the UTF-8 form in which it travels.
using Argument = std::variant<bool, uint8_t, int32_t, std::string, Array>;

class Arguments {
 public:
  // Decodes one value of each type. The values must use up `encoded`.
  Arguments(ByteView encoded, std::span<const Type> types);

  bool flag(size_t index) const { return std::get<bool>(values_[index]); }
  uint8_t byte(size_t index) const { return std::get<uint8_t>(values_[index]); }
  int32_t integer(size_t index) const { return std::get<int32_t>(values_[index]); }
  const std::string& text(size_t index) const { return std::get<std::string>(values_[index]); }
  const Array& array(size_t index) const { return std::get<Array>(values_[index]); }
  const Bytes& bytes(size_t index) const;  // throws kBadArgument for a missing array

  // For the log, as in `1, "mscp", [4]`. Arrays hold PINs and keys, so only their lengths show.
  std::string describe() const;

 private:
  std::vector<Argument> values_;
};

struct Request {
  uint16_t method;
  ByteView arguments;
};

// Checks that the request is addressed to the card module service.
Request parseRequest(ByteView request);

using Void = std::monostate;
using Result =
    std::variant<Void, bool, uint8_t, int32_t, std::string, Bytes, std::vector<int32_t>, std::vector<std::string>>;

inline Result integers(std::initializer_list<size_t> values) {
  return std::vector<int32_t>(values.begin(), values.end());
}

// A typed answer starts with the name of its type, a plain one with a byte that tells a value from an exception.
enum class AnswerForm { kTyped, kPlain };

Bytes encodeResult(const Result& result, AnswerForm form);
Bytes encodeException(const Exception& exception, AnswerForm form);

}  // namespace sim::net
