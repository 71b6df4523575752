// What tells one card, and one state of its contents, from another.
#pragma once

#include "tool/base/bytes.h"

namespace vornik {

using CardSerial = ByteArray<16>;  // text, padded with blanks
using CardMarker = ByteArray<16>;  // changes whenever the card is written

// Ties a cache image to the serial and the marker that it was recorded under.
using CacheMac = ByteArray<20>;

}  // namespace vornik
