// What the table knows of a setting. Only this folder uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "property/property.h"

namespace vornik {

inline constexpr char kDefaultGroup[] = "GENERAL";

struct PropDefault {
  constexpr PropDefault() = default;
  // Not explicit, so that a row of the catalogue gives its type by its default.
  constexpr PropDefault(int32_t value) : number(value) {}
  constexpr PropDefault(const char* text) : type(PROP_TYPE_STR), bytes(text) {}
  static constexpr PropDefault binary(std::string_view value = {}) {
    PropDefault result;
    result.type = PROP_TYPE_BINARY;
    result.bytes = value;
    return result;
  }

  bool operator==(const PropDefault&) const = default;

  PROP_TYPE type = PROP_TYPE_INT;
  int32_t number = 0;
  std::string_view bytes;
};

struct PROP_DEF {
  const char* group = kDefaultGroup;
  uint32_t mode = 0;
  PropDefault byDefault;
  std::optional<int32_t> runTimeValue;  // only numbers can be set

  PROP_TYPE type() const { return byDefault.type; }
  bool has(uint32_t modeBits) const { return (mode & modeBits) != 0; }
};

// The definers' common body.
Status propDefine(const char* group, const char* name, uint32_t mode, PropDefault byDefault);

// Part of prop_Init.
Status defineCatalogue();

}  // namespace vornik
