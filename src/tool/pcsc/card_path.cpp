#include "tool/pcsc/card_path.h"

namespace vornik {

CardPathText cardPathToString(const SCARD_PATH& path) {
  coreAssert(path.length <= SCARD_MAXPATH, kCardPathSource, "path->length<=SCARD_MAXPATH");
  CardPathText text;
  for (const uint16_t id : std::span(path.data).first(path.length)) {
    if (!text.empty()) text.append("_");
    text.append(FixedString<5>::format("%04x", id).view());
  }
  return text;
}

}  // namespace vornik
