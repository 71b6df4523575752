// The value of the "SMKeys" setting.
#include "crypto/key_store_format.h"
#include "fuzz/support/target.h"

namespace vornik::fuzz {

std::vector<Bytes> seeds() {
  const Bytes wrapping(kOaepBlockSize + kCcmNonceSize, 0x5A);
  // The length before the data is little-endian: 40 00 announces the 0x40 bytes that follow. The
  // last byte of each store's three-byte header matches its number of entries, 1 and 2.
  const Bytes plain = join({hex("01 00"), wrapping, hex("40 00"), Bytes(0x40, 1)});
  const Bytes enciphered = join({hex("01 01"), wrapping, hex("50 00"), Bytes(0x50, 2)});
  return {join({hex("01 00 01"), plain}), join({hex("01 00 02"), enciphered, plain})};
}

void consume(ByteView input) {
  SM_KEYS store;
  const bool parsed = sm_parse_keys(input, store) == kOk;
  // Ties the status to the result: a failed parse must leave no entries behind, and a successful
  // one must give at least one.
  expect(parsed != store.entries.empty());
  for (const SM_KEY_ENTRY& entry : store.entries) expect(entry.coordinateSize() <= entry.data.size() / 2);
}

}  // namespace vornik::fuzz
