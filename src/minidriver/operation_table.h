// The table of card operations that a context gets.
#pragma once

#include <vornik/cardmod.h>

namespace vornik {

struct Offer {
  DWORD version;  // 4 to 7, and no higher than the record's
  bool ellipticCurves;
};

// Sets the record's version, and the members that this version has.
void cmFillOperations(CARD_DATA& card, const Offer& offer);

}  // namespace vornik
