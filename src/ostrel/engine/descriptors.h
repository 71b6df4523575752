// The two card engines, as the token core and the minidriver see them.
#pragma once

#include "pkcs11/token/engine.h"

namespace vornik {

// Ask osrMdEngine first whether a card is its own.
extern const OSR_ENGINE osrMdEngine;
extern const OSR_ENGINE osrNetEngine;

// At process attach: defines the settings of the group "OSR".
Status osr_defineProperties();

}  // namespace vornik
