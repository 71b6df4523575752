// Property values as a caller writes and expects them.
#pragma once

#include <initializer_list>
#include <string_view>

#include "sim/common/bytes.h"
#include "sim/models.h"

namespace properties {

inline sim::Bytes words(std::initializer_list<size_t> values) {
  sim::Bytes bytes;
  for (const size_t value : values) sim::append(bytes, sim::littleEndian(value, 4));
  return bytes;
}

// With its terminator.
inline sim::Bytes wideText(std::wstring_view text) {
  sim::Bytes bytes;
  for (const wchar_t unit : text) sim::append(bytes, sim::littleEndian(unit, 2));
  return sim::join({bytes, sim::Bytes(2)});
}

inline sim::Bytes multiString(std::initializer_list<std::wstring_view> texts) {
  sim::Bytes bytes;
  for (const std::wstring_view text : texts) sim::append(bytes, wideText(text));
  return sim::join({bytes, wideText(L"")});
}

// It has neither PIN policies nor session keys.
constexpr bool isNet6(const sim::Model& model) { return model.isNet() && model.version.major == 6; }

}  // namespace properties
