// What a reader says about itself, and the form in which the cache keeps that.
#include "fuzz/support/target.h"
#include "pkcs11/reader/reader_config.h"

namespace vornik::fuzz {
namespace {

// Encoding must succeed for every configuration that gets here, even a default one, as the last
// seed shows.
Bytes encoded(const READER_CONFIG& config) {
  Buffer bytes;
  expect(readerConfigEncode(config, bytes) == kOk);
  return {bytes.begin(), bytes.end()};
}

// Compares the encodings before and after a decoding, which needs no comparison of READER_CONFIG
// itself.
void use(const READER_CONFIG& config) {
  readerParseFirmwareId(config.firmwareID.view());
  const Bytes cached = encoded(config);
  const auto decoded = readerConfigDecode(cached);
  expect(decoded && encoded(*decoded) == cached);
}

}  // namespace

std::vector<Bytes> seeds() {
  return {hex("06 04 00313524  07 04 00313528  12 04 00313530"),
          join({hex("06 01 04  07 01 10  09 01 03  0B 02 0912  0C 02 0100  08 11"), text("HulP53-04.12.0345")}),
          element(0x70, {hex("C1 01 00  C2 01 01  C3 01 02  C4 01 03  C5 02 0405  C6 01 41  C7 01 06  C8 01 07"),
                         hex("C9 02 ABCD")}),
          encoded({})};
}

void consume(ByteView input) {
  // Ends only if each call takes something from the reader; a call that takes nothing would show
  // as a hang.
  for (ByteReader in(input); !in.empty();) readerReadFeature(in);

  READER_CONFIG config;
  readerParseProperties(input, config);
  use(config);
  // The raw input need not equal its re-encoding; use() asks only that the encoding made from it
  // is stable.
  if (const auto cached = readerConfigDecode(input)) use(*cached);

  swysParseConfig(input);
  ByteView serial;
  if (swysFindSerial(input, serial) == kOk) expectWithin(serial, input);
}

}  // namespace vornik::fuzz
