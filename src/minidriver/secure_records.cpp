/*
 * Turns a caller's versioned CARD_* structure, with the variable data behind it, into the packed
 * record that the card reads. buildSecureRecord picks a builder by function number. Each builder
 * reads through one ByteReader, which remembers a failure until status() is asked, and writes
 * nothing to the record before that check. A key pair is first parsed into a buffer of its own,
 * since the record states the material's length ahead of it. clearHeaderOf then cuts the readable
 * prefix from the finished record.
 */
#include "minidriver/secure_records.h"

#include "minidriver/caller.h"
#include "minidriver/key_blobs.h"
#include "ostrel/keys/key_material.h"
#include "ostrel/table/key_injection.h"
#include "tool/base/byte_reader.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr size_t kMinRsaBits = 1024;

// The card takes the flags and the PIN ids as single bytes.
constexpr uint8_t lowByte(DWORD value) { return static_cast<uint8_t>(value); }

// A short input or another version marks the reader as failed and returns no error, so the fields
// count only after the caller has checked in.status().
template <class Head>
Head readHead(ByteReader& in, DWORD version) {
  Head head{};
  in.require(in.copyTo(mutableBytesOf(head)) == kOk && head.dwVersion == version);
  return head;
}

Status buildLogin(ByteReader& in, Buffer& record) {
  const auto head = readHead<CARD_AUTHENTICATE>(in, CARD_AUTHENTICATE_CURRENT_VERSION);
  const ByteView pin = in.bytes(head.cbPinData);
  TRY(in.status());
  // Six bytes stand before the PIN (1 + 1 + 4), so a PIN of 8 bytes makes a record of 14.
  return record.build(
      [&](ByteWriter& out) { out.u8(lowByte(head.dwFlags)).u8(lowByte(head.PinId)).u32le(head.cbPinData).bytes(pin); });
}

Status buildPinChange(ByteReader& in, Buffer& record) {
  const auto head = readHead<CARD_CHANGE_AUTHENTICATOR>(in, CARD_CHANGE_AUTHENTICATOR_CURRENT_VERSION);
  // The two PINs lie in the input in this order, so these reads must not be swapped.
  const ByteView proof = in.bytes(head.cbAuthenticatingPinData);
  const ByteView target = in.bytes(head.cbTargetData);
  TRY(in.status());
  return record.build([&](ByteWriter& out) {
    out.u8(lowByte(head.dwFlags)).u8(lowByte(head.dwAuthenticatingPinId)).u32le(head.cbAuthenticatingPinData);
    out.u8(lowByte(head.dwTargetPinId)).u32le(head.cbTargetData).u32le(head.cRetryCount);
    out.bytes(proof).bytes(target);
  });
}

Status readRsaMaterial(ByteView blob, Buffer& material) {
  RSA_KEY key;
  TRY(readRsaPrivateBlob(blob, key));
  TRY(requireParameter(key.bits >= kMinRsaBits));
  const RsaNumbers<ByteView> numbers = rsaGetKeyComponents(key);
  kTrace.secret("prime1", numbers.prime1).secret("prime2", numbers.prime2).secret("coefficient", numbers.coefficient);
  kTrace.secret("exponent1", numbers.exponent1).secret("exponent2", numbers.exponent2);
  kTrace.secret("privateExponent", numbers.privateExponent).secret("modulus", numbers.modulus);
  return material.build([&](ByteWriter& out) { writeRsaKeyPair(numbers, key.publicExponent, out); });
}

Status readEccMaterial(ByteView blob, Buffer& material) {
  EccBlob key;
  TRY(readEccPrivateBlob(blob, key));
  kTrace.secret("XY", key.xy).secret("D", key.scalar);
  return material.build([&](ByteWriter& out) { out.bytes(key.xy).bytes(key.scalar); });
}

Status buildKeyPair(ByteReader& in, Buffer& record) {
  const auto head = readHead<CARD_IMPORT_KEYPAIR>(in, CARD_IMPORT_KEYPAIR_CURRENT_VERSION);
  const ByteView blob = in.bytes(head.cbInput);
  // The values run from 1 to 8, RSA being 1 and 2 and the curves 3 to 8. This range lets the
  // choice below take everything above AT_SIGNATURE for a curve.
  in.require(head.dwKeySpec >= AT_KEYEXCHANGE && head.dwKeySpec <= AT_ECDHE_P521);
  TRY(in.status());

  Buffer material;
  TRY(head.dwKeySpec <= AT_SIGNATURE ? readRsaMaterial(blob, material) : readEccMaterial(blob, material));
  // The header takes 1 + 1 + 1 + 4 + 4 = 11 bytes.
  return record.build([&](ByteWriter& out) {
    out.u8(head.bContainerIndex).u8(lowByte(head.PinId)).u8(lowByte(head.dwKeySpec)).u32le(head.dwKeySize);
    out.u32le(static_cast<uint32_t>(material.size())).bytes(material);
  });
}

}  // namespace

// Any number but the two named here builds a PIN change, so the caller must have matched the
// function against the known ones first.
Status buildSecureRecord(uint8_t function, ByteView input, Buffer& record) {
  ByteReader in(input, kScardInvalidParameter);
  if (function == kFunctionImportKeyPair) return buildKeyPair(in, record);
  return function == kFunctionAuthenticate ? buildLogin(in, record) : buildPinChange(in, record);
}

// For a login or a PIN change the view is empty, so no part of those goes out unenciphered.
ByteView clearHeaderOf(uint8_t function, ByteView record) {
  return atMost(record, function == kFunctionImportKeyPair ? kKeyPairHeaderSize : 0);
}

}  // namespace vornik
