// The minidriver tables of the two engines. They differ only in that .NET cards share no state between tokens.
#pragma once

#include "pkcs11/token/cardmd_engine.h"

namespace vornik {

extern const CARDMD_ENGINE osrMdTable;
extern const CARDMD_ENGINE osrNetTable;

}  // namespace vornik
