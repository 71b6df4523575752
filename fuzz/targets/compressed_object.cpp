// A certificate as a card keeps it. The input also serves as plain data, which must come back from being packed.
#include "fuzz/support/target.h"
#include "ostrel/objects/compression.h"

namespace vornik::fuzz {

std::vector<Bytes> seeds() {
  Buffer packed;
  expect(osr_compressData(rsaCertificate(), packed) == kOk);
  return {Bytes(packed.begin(), packed.end())};
}

void consume(ByteView input) {
  Buffer object;
  expect(object.assign(input) == kOk);
  if (unpackObject(object) != kOk) expect(equalBytes(object, input));

  // Plain data that begins with the marker cannot be told from a packed object. No certificate does.
  if (isCompressedObject(input)) return;
  expect(osr_compressData(input, object) == kOk && unpackObject(object) == kOk && equalBytes(object, input));
}

}  // namespace vornik::fuzz
