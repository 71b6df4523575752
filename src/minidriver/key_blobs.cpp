#include "minidriver/key_blobs.h"

#include "minidriver/caller.h"
#include "tool/base/byte_reader.h"

namespace vornik {
namespace {

constexpr uint32_t kCapiPublicKeyMagic = 0x31415352;  // "RSA1"

struct RsaBlobHeader {
  ALG_ID algorithm = 0;
  size_t bits = 0;

  // The modulus, five numbers of half its size, and the private exponent follow.
  size_t blobSize() const { return kSize + 2 * (bits / 8) + 5 * (bits / 16); }
  static constexpr size_t kSize = sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);
};

Status readRsaPrivateHeader(ByteView blob, RsaBlobHeader& header) {
  ByteReader in(blob, kScardInvalidParameter);
  in.require(in.u8() == PRIVATEKEYBLOB);
  in.require(in.u8() == CUR_BLOB_VERSION);
  in.skip(sizeof(BLOBHEADER::reserved));
  header.algorithm = in.u32le();
  in.require(in.u32le() == kCapiPrivateKeyMagic);
  header.bits = in.u32le();
  return in.status();
}

// Finds the curve and the use by the magic, which `magic` says where to look for.
Status readEccHeader(ByteReader& in, uint32_t CngCurveNames::*magic, EccBlob& key) {
  const uint32_t found = in.u32le();
  const uint32_t coordinateSize = in.u32le();
  for (const EC_CURVE_INFO& curve : eccCurves()) {
    if (coordinateSize != curve.bytes() || (found != curve.ecdsa.*magic && found != curve.ecdh.*magic)) continue;
    key.curve = &curve;
    key.ecdsa = found == curve.ecdsa.*magic;
    return kOk;
  }
  return kScardInvalidParameter;
}

Status readEccBlob(ByteView blob, bool isPrivate, EccBlob& key) {
  ByteReader in(blob, kScardInvalidParameter);
  EccBlob read;
  TRY(readEccHeader(in, isPrivate ? &CngCurveNames::privateMagic : &CngCurveNames::publicMagic, read));
  read.xy = in.bytes(2 * read.curve->bytes());
  if (isPrivate) read.scalar = in.bytes(read.curve->bytes());
  TRY(in.status());
  key = read;
  return kOk;
}

}  // namespace

Status callerRsaPrivateBlob(const void* memory, ByteView& blob) {
  ByteView start;
  RsaBlobHeader header;
  TRY(callerBytes(memory, RsaBlobHeader::kSize, start));
  TRY(readRsaPrivateHeader(start, header));
  return callerBytes(memory, header.blobSize(), blob);
}

Status callerEccPrivateBlob(const void* memory, ByteView& blob) {
  ByteView start;
  EccBlob header;
  TRY(callerBytes(memory, sizeof(BCRYPT_ECCKEY_BLOB), start));
  ByteReader in(start);
  TRY(readEccHeader(in, &CngCurveNames::privateMagic, header));
  return callerBytes(memory, start.size() + 3 * header.curve->bytes(), blob);
}

Status describeRsaPrivateBlob(ByteView blob, ALG_ID& algorithm, size_t& bits) {
  RsaBlobHeader header;
  TRY(readRsaPrivateHeader(blob, header));
  algorithm = header.algorithm;
  bits = header.bits;
  return kOk;
}

Status readRsaPrivateBlob(ByteView blob, RSA_KEY& key) {
  RsaBlobHeader header;
  TRY(readRsaPrivateHeader(blob, header));
  return requireParameter(rsaKeyFromCapiBlob(atMost(blob, header.blobSize()), key) == kOk);
}

void writeRsaPublicBlob(ALG_ID algorithm, ByteView modulus, uint32_t publicExponent, ByteWriter& out) {
  out.u8(PUBLICKEYBLOB).u8(CUR_BLOB_VERSION).u16le(0).u32le(algorithm);
  out.u32le(kCapiPublicKeyMagic).u32le(static_cast<uint32_t>(8 * modulus.size())).u32le(publicExponent);
  out.reversed(modulus);
}

Status readEccPrivateBlob(ByteView blob, EccBlob& key) { return readEccBlob(blob, true, key); }
Status readEccPublicBlob(ByteView blob, EccBlob& key) { return readEccBlob(blob, false, key); }

void writeEccPublicBlob(const EccBlob& key, ByteWriter& out) {
  const CngCurveNames& names = key.ecdsa ? key.curve->ecdsa : key.curve->ecdh;
  out.u32le(names.publicMagic).u32le(static_cast<uint32_t>(key.curve->bytes())).bytes(key.xy);
}

}  // namespace vornik
