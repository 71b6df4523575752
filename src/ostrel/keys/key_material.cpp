#include "ostrel/keys/key_material.h"

#include "tool/base/byte_reader.h"

namespace vornik {
namespace {

void writePrivateHalves(const RsaNumbers<ByteView>& numbers, ByteWriter& out) {
  out.bytes(numbers.prime1).bytes(numbers.prime2).bytes(numbers.coefficient);
  out.bytes(numbers.exponent1).bytes(numbers.exponent2);
}

}  // namespace

void writeRsaKeyPair(const RsaNumbers<ByteView>& numbers, uint32_t publicExponent, ByteWriter& out) {
  writePrivateHalves(numbers, out);
  out.bytes(numbers.privateExponent).bytes(numbers.modulus).u32be(publicExponent);
}

Status readRsaKeyPair(ByteView pair, RsaNumbers<ByteView>& numbers, ByteView& publicExponent) {
  const size_t primeSize = pair.size() / kRsaPrimesPerPair;
  if (primeSize == 0 || pair.size() % kRsaPrimesPerPair != kRsaExponentSize) return CKR_ARGUMENTS_BAD;
  ByteReader in(pair);
  numbers.prime1 = in.bytes(primeSize);
  numbers.prime2 = in.bytes(primeSize);
  numbers.coefficient = in.bytes(primeSize);
  numbers.exponent1 = in.bytes(primeSize);
  numbers.exponent2 = in.bytes(primeSize);
  numbers.privateExponent = in.bytes(2 * primeSize);
  numbers.modulus = in.bytes(2 * primeSize);
  publicExponent = in.rest();
  return kOk;
}

Status shortRsaKeyPair(ByteView pair, Buffer& material) {
  RsaNumbers<ByteView> numbers;
  ByteView publicExponent;
  TRY(readRsaKeyPair(pair, numbers, publicExponent));
  return material.build([&](ByteWriter& out) {
    writePrivateHalves(numbers, out);
    out.bytes(numbers.modulus).bytes(publicExponent);
  });
}

}  // namespace vornik
