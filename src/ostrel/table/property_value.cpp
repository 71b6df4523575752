#include "ostrel/table/property_value.h"

namespace vornik {

Status osr_md_copyOut(ByteView value, PropertyOut out) {
  out.length = value.size();
  if (!out.buffer.data()) return kOk;
  return copyBytes(value, out.buffer) == kOk ? kOk : kScardInsufficientBuffer;
}

Status copyOutPadded(ByteView value, PropertyOut out) {
  TRY(osr_md_copyOut(value, out));
  copyPadded(value, out.buffer);
  return kOk;
}

}  // namespace vornik
