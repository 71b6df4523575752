// The rules about the characters of a PIN.
#pragma once

#include "pkcs11/object/constants.h"
#include "tool/base/bytes.h"

namespace vornik {

struct PinCharacterRules {
  // Each is kPinCharsAllowed, kPinCharsForbidden or kPinCharsRequired.
  uint32_t upper = kPinCharsAllowed;
  uint32_t lower = kPinCharsAllowed;
  uint32_t special = kPinCharsAllowed;
  uint32_t numbers = kPinCharsAllowed;
  uint32_t nonAlpha = kPinCharsAllowed;

  uint32_t maxRepeated = 0;  // the longest run of one character; 0 for no limit
  uint32_t required = 0;     // how many classes must be present
};

// Both give the VKCKF_PIN_... rules that a PIN in UTF-8 breaks. The first knows four classes. The second splits the
// special characters into ASCII punctuation, governed by `nonAlpha`, and the rest.
uint32_t pinCheckCharClasses(ByteView pin, const PinCharacterRules& rules);
uint32_t pinCheckCharClassesEx(ByteView pin, const PinCharacterRules& rules);

}  // namespace vornik
