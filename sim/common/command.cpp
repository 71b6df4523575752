#include "sim/common/command.h"

#include "sim/common/bytes.h"

namespace sim {
namespace {

size_t expectedLength(ByteView field) {
  const size_t length = fromBigEndian(field);
  return length != 0 ? length : size_t{1} << (8 * field.size());
}

}  // namespace

Command parseCommand(ByteView unit) {
  Cursor cursor(unit);
  Command command{.cla = cursor.byte(), .ins = cursor.byte(), .p1 = cursor.byte(), .p2 = cursor.byte()};
  if (cursor.empty()) return command;

  const bool extended = cursor.remaining() > 1 && Cursor(cursor).byte() == 0;
  const size_t fieldSize = extended ? 2 : 1;
  if (extended) cursor.take(1);

  if (cursor.remaining() != fieldSize) {
    command.data = bytesOf(cursor.take(fromBigEndian(cursor.take(fieldSize))));
    require(!command.data.empty(), sw::kWrongLength);
  }
  if (!cursor.empty()) command.le = expectedLength(cursor.take(fieldSize));
  require(cursor.empty(), sw::kWrongLength);
  return command;
}

Bytes encodeAnswer(const Answer& answer) { return join({answer.data, bigEndian(answer.status, 2)}); }

}  // namespace sim
