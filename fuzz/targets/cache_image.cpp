// The image of a cache file, whose MAC anybody can compute. One that is accepted stays whole while it is edited.
#include "pkcs11/cache/cache_image.h"

#include <strings.h>

#include "fuzz/support/target.h"

namespace vornik::fuzz {

std::vector<Bytes> seeds() {
  Buffer image;
  for (const char* name : {"key", "pubm_1", "Label"}) {
    expect(cacheImageInsert(image, name, text("value"), strcasecmp) == kOk);
  }
  return {Bytes(image.begin(), image.end())};
}

void consume(ByteView input) {
  constexpr char kName[] = "key";
  if (const auto record = cacheImageFind(input, kName)) expectWithin(record->data, input);
  if (!cacheImageIsValid(input)) return;

  Buffer image;
  expect(image.assign(input) == kOk);
  cacheImageRemove(image, kName);
  expect(cacheImageIsValid(image) && !cacheImageFind(image, kName));
  expect(cacheImageInsert(image, kName, input, strcasecmp) == kOk && cacheImageIsValid(image));
  const auto inserted = cacheImageFind(image, kName);
  expect(inserted && equalBytes(inserted->data, input));
}

}  // namespace vornik::fuzz
