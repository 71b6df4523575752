// The answer of a .NET card's service, read as each type of result, and the description of a container inside one.
#include "fuzz/support/target.h"
#include "ostrel/net/marshaller.h"
#include "ostrel/objects/container_records.h"

namespace vornik::fuzz {
namespace {

constexpr NetType kTypes[] = {NetType::kVoid, NetType::kBool,   NetType::kSignedByte, NetType::kByte,
                              NetType::kInt,  NetType::kLong,   NetType::kString,     NetType::kBytes,
                              NetType::kInts, NetType::kStrings};

}  // namespace

std::vector<Bytes> seeds() {
  return {hex("01 00000002 0001 41 0003 EFBF81"), hex("00D25D1C 61C1 00000001 00000007"),
          hex("00D25D1C 45A3 00000002 ABCD"), hex("FF 00D25D1C AB8C 0002 6E6F"),
          join({hex("03 01 01  01 04 00010001  02 01"), Bytes(16, 0xC5)})};
}

void consume(ByteView input) {
  for (const NetType type : kTypes) {
    NetResult result;
    ignoreStatus(osrnet_unmarshal(input, type, result));
    // A count that the card merely claims allocates nothing.
    expect(result.bytes.size() + result.ints.size() + result.strings.size() <= input.size());
  }

  NetContainer container;
  if (parseNetContainer(input, container) != kOk) return;
  expectWithin(container.signature.modulus, input);
  expectWithin(container.exchange.modulus, input);
}

}  // namespace vornik::fuzz
