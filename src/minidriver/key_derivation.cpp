#include "minidriver/key_derivation.h"

#include <vornik/cardmod.h>

#include "tool/base/buffer.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

constexpr size_t kTlsMasterSecretSize = 48;
constexpr uint32_t kFirstRound = 1;

struct HashName {
  std::wstring_view name;
  const CRYPTO_ALG* algorithm;
};

constexpr HashName kHashNames[] = {
    {BCRYPT_MD5_ALGORITHM, &cryptoAlgMd5},       {BCRYPT_SHA1_ALGORITHM, &cryptoAlgSha1},
    {BCRYPT_SHA256_ALGORITHM, &cryptoAlgSha256}, {BCRYPT_SHA384_ALGORITHM, &cryptoAlgSha384},
    {BCRYPT_SHA512_ALGORITHM, &cryptoAlgSha512},
};

const KdfParameter* find(KdfParameters parameters, uint32_t type) {
  return findRow(parameters, type, &KdfParameter::type);
}

// The terminator is part of the name.
bool spells(ByteView value, std::wstring_view name) {
  return std::ranges::equal(std::as_bytes(value), std::as_bytes(std::span(name.data(), name.size() + 1)));
}

// Null for a name that we do not know.
const CRYPTO_ALG* hashOf(const EC_CURVE_INFO& curve, Kdf kdf, KdfParameters parameters) {
  if (kdf == Kdf::kSp80056aConcat) {
    if (curve.bytes() == kSha256Size) return &cryptoAlgSha256;
    return curve.bytes() == kSha384Size ? &cryptoAlgSha384 : &cryptoAlgSha512;
  }
  const KdfParameter* const name = find(parameters, KDF_HASH_ALGORITHM);
  if (!name) return &cryptoAlgSha1;
  for (const HashName& hash : kHashNames) {
    if (spells(name->value, hash.name)) return hash.algorithm;
  }
  return nullptr;
}

Status surroundSecret(KdfParameters parameters, ByteView secret, Buffer& message) {
  return message.build([&](ByteWriter& out) {
    const auto writeAll = [&](uint32_t type) {
      for (const KdfParameter& parameter : parameters) {
        if (parameter.type == type) out.bytes(parameter.value);
      }
    };
    writeAll(KDF_SECRET_PREPEND);
    out.bytes(secret);
    writeAll(KDF_SECRET_APPEND);
  });
}

Status deriveByDigest(const CRYPTO_ALG& hash, Kdf kdf, KdfParameters parameters, ByteView secret, DigestBytes& key) {
  Buffer message;
  TRY(surroundSecret(parameters, secret, message));
  if (kdf == Kdf::kHash) return cryptoHash(hash, {message}, key);

  const KdfParameter* const hmacKey = find(parameters, KDF_HMAC_KEY);
  if ((hmacKey != nullptr) != (kdf == Kdf::kHmac)) return kErrInvalidArgument;
  return cryptoHmac(hash, hmacKey ? hmacKey->value : secret, {message}, key);
}

// XORs P_hash of RFC 2246 into `out`.
Status mixInTlsStream(const CRYPTO_ALG& hash, ByteView secret, ByteView label, ByteView seed, MutableBytes out) {
  DigestBytes chain;
  TRY(cryptoHmac(hash, secret, {label, seed}, chain));
  while (!out.empty()) {
    DigestBytes block;
    DigestBytes next;
    TRY(cryptoHmac(hash, secret, {chain, label, seed}, block));
    TRY(cryptoHmac(hash, secret, {chain}, next));
    const MutableBytes part = atMost(out, block.size());
    xorBytes(part, block);
    out = out.subspan(part.size());
    chain = next;
  }
  return kOk;
}

Status deriveByTlsPrf(KdfParameters parameters, ByteView secret, DigestBytes& key) {
  const KdfParameter* const label = find(parameters, KDF_TLS_PRF_LABEL);
  const KdfParameter* const seed = find(parameters, KDF_TLS_PRF_SEED);
  if (!label || !seed) return kErrInvalidArgument;

  SecretArray<kTlsMasterSecretSize> master;
  TRY(mixInTlsStream(cryptoAlgMd5, secret.first(secret.size() / 2), label->value, seed->value, master));
  TRY(mixInTlsStream(cryptoAlgSha1, secret.last(secret.size() / 2), label->value, seed->value, master));
  return key.assign(master);
}

Status deriveByConcatenation(const CRYPTO_ALG& hash, KdfParameters parameters, ByteView secret, DigestBytes& key) {
  for (const uint32_t required : {KDF_ALGORITHMID, KDF_PARTYUINFO, KDF_PARTYVINFO}) {
    if (!find(parameters, required)) return kErrInvalidArgument;
  }
  Buffer message;
  TRY(message.build([&](ByteWriter& out) {
    out.u32be(kFirstRound).bytes(secret);
    for (const uint32_t type : {KDF_ALGORITHMID, KDF_PARTYUINFO, KDF_PARTYVINFO, KDF_SUPPPUBINFO, KDF_SUPPPRIVINFO}) {
      if (const KdfParameter* const parameter = find(parameters, type)) out.bytes(parameter->value);
    }
  }));
  return cryptoHash(hash, {message}, key);
}

}  // namespace

Status eccKdfLength(const EC_CURVE_INFO& curve, Kdf kdf, KdfParameters parameters, size_t& length) {
  if (kdf == Kdf::kTlsPrf) {
    length = kTlsMasterSecretSize;
    return kOk;
  }
  const CRYPTO_ALG* const hash = hashOf(curve, kdf, parameters);
  if (!hash) return kErrNotSupported;
  length = hash->digestSize;
  return kOk;
}

Status eccKdfDerive(const EC_CURVE_INFO& curve, Kdf kdf, KdfParameters parameters, ByteView secret, DigestBytes& key) {
  if (kdf == Kdf::kTlsPrf) return deriveByTlsPrf(parameters, secret, key);
  const CRYPTO_ALG* const hash = hashOf(curve, kdf, parameters);
  if (!hash) return kErrNotSupported;
  if (kdf == Kdf::kSp80056aConcat) return deriveByConcatenation(*hash, parameters, secret, key);
  return deriveByDigest(*hash, kdf, parameters, secret, key);
}

}  // namespace vornik
