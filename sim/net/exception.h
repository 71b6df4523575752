// The exceptions with which the card service refuses a call.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace sim::net {

// A type travels as the hash of its namespace and the hash of its name.
struct TypeName {
  uint32_t space;
  uint16_t name;
};

inline constexpr uint32_t kSystemSpace = 0x00D25D1C;
inline constexpr uint32_t kIoSpace = 0x00D5E6DB;
inline constexpr uint32_t kCryptographySpace = 0x00ACF53B;
inline constexpr uint32_t kSerializationSpace = 0x008D3B3D;

inline constexpr TypeName kBadArgument{kSystemSpace, 0xAB8C};
inline constexpr TypeName kUnauthorized{kSystemSpace, 0x4697};
inline constexpr TypeName kInvalidOperation{kSystemSpace, 0xFAB4};
inline constexpr TypeName kNotImplemented{kSystemSpace, 0x3CE5};
inline constexpr TypeName kOutOfMemory{kSystemSpace, 0xE14E};
inline constexpr TypeName kFileNotFound{kIoSpace, 0x07EB};
inline constexpr TypeName kDirectoryNotFound{kIoSpace, 0x975A};
inline constexpr TypeName kIoFailure{kIoSpace, 0x3BBE};
inline constexpr TypeName kCryptographicFailure{kCryptographySpace, 0x8FEB};
inline constexpr TypeName kMalformedCall{kSerializationSpace, 0xA1D2};

struct Exception {
  TypeName type;
  std::string_view message;  // a literal
};

inline void demand(bool condition, TypeName type, std::string_view message) {
  if (!condition) throw Exception{type, message};
}

template <typename T>
T valueOrThrow(std::optional<T> value, TypeName type, std::string_view message) {
  if (!value) throw Exception{type, message};
  return *std::move(value);
}

}  // namespace sim::net
