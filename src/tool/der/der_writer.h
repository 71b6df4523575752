// Emitters of DER elements. With Buffer::build, the same code measures and then writes.
#pragma once

#include "tool/base/byte_writer.h"
#include "tool/der/der_reader.h"

namespace vornik {

// Big-endian without leading zeros; zero is one byte.
void derPutUnsigned(ByteWriter& out, uint32_t value);
// The same as the content of an INTEGER: behind a zero byte when its top bit is set.
void derPutUnsignedSigned(ByteWriter& out, uint32_t value);
// In the shortest definite form.
void derPutLength(ByteWriter& out, size_t length);

void derPutIntegerOne(ByteWriter& out);
void derPutOid(ByteWriter& out, ByteView oid);
inline void derPutBytes(ByteWriter& out, ByteView bytes) { out.bytes(bytes); }

// Open an element whose length is not known yet, and give the start of its content for derFixLength.
size_t derPutTagStart(ByteWriter& out, uint8_t tag);
inline size_t derPutSequenceStart(ByteWriter& out) { return derPutTagStart(out, kDerSequence); }
// Closes that element around all that has been written since, which moves when the length needs more than one byte.
void derFixLength(ByteWriter& out, size_t contentStart);

}  // namespace vornik
