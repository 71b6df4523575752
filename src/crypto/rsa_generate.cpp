// The part of rsa.h that deals with Windows: key generation, and its two forms of key blob.

#include "crypto/providers.h"
#include "crypto/random.h"
#include "crypto/rsa.h"
#include "tool/base/big_endian.h"
#include "tool/base/buffer.h"
#include "tool/base/byte_reader.h"
#include "tool/base/format.h"
#include "tool/base/unique_handle.h"

namespace vornik {
namespace {

constexpr size_t kKeySizeStep = 64;
constexpr unsigned kCapiKeySizeShift = 16;

void destroyCngKey(BCRYPT_KEY_HANDLE key) { cng().destroyKey(key); }

bool isValidSize(size_t bits) { return bits != 0 && bits <= 8 * MAX_RSA_MODULUS_LEN && bits % kKeySizeStep == 0; }

void readNumber(ByteReader& in, size_t size, MutableBytes field) {
  const ByteView number = toolSkipLeadingZeros(in.bytes(size));
  in.require(number.size() <= field.size());
  if (in.ok()) std::ranges::copy(number, field.last(number.size()).begin());
}

Status readCngBlob(ByteView blob, size_t bits, RSA_KEY& key) {
  ByteReader in(blob);
  in.require(in.u32le() == BCRYPT_RSAFULLPRIVATE_MAGIC);
  in.require(in.u32le() == bits);
  const size_t exponentSize = in.u32le();
  const size_t modulusSize = in.u32le();
  const size_t prime1Size = in.u32le();
  const size_t prime2Size = in.u32le();

  const RsaNumbers<MutableBytes> numbers = rsaGetKeyPointers(key, bits);
  key.publicExponent = toolBytesToU32(in.bytes(exponentSize));
  readNumber(in, modulusSize, numbers.modulus);
  readNumber(in, prime1Size, numbers.prime1);
  readNumber(in, prime2Size, numbers.prime2);
  readNumber(in, prime1Size, numbers.exponent1);
  readNumber(in, prime2Size, numbers.exponent2);
  readNumber(in, prime1Size, numbers.coefficient);
  readNumber(in, modulusSize, numbers.privateExponent);
  return in.status();
}

Status generateWithCng(BCRYPT_ALG_HANDLE provider, size_t bits, RSA_KEY& key) {
  UniqueHandle<BCRYPT_KEY_HANDLE, destroyCngKey> pair;
  TRY(cngStatus(cng().generateKeyPair(provider, pair.put(), static_cast<ULONG>(bits), 0), "BCryptGenerateKeyPair"));
  TRY(cngStatus(cng().finalizeKeyPair(pair.get(), 0), "BCryptFinalizeKeyPair"));

  Buffer blob;
  ULONG size = 0;
  const auto exportKey = [&] {
    return cngStatus(cng().exportKey(pair.get(), nullptr, BCRYPT_RSAFULLPRIVATE_BLOB, blob.data(), size, &size, 0),
                     "BCryptExportKey");
  };
  TRY(exportKey());
  TRY(blob.allocate(size));
  TRY(exportKey());
  TRY(readCngBlob(blob, bits, key));
  return rsaCompleteKey(key);
}

Status generateInContainer(HCRYPTPROV container, size_t bits, RSA_KEY& key) {
  UniqueHandle<HCRYPTKEY, CryptDestroyKey> pair;
  const auto flags = static_cast<DWORD>(bits << kCapiKeySizeShift | CRYPT_EXPORTABLE);
  TRY(capiStatus(CryptGenKey(container, AT_KEYEXCHANGE, flags, pair.put()), "CryptGenKey"));

  Buffer blob;
  DWORD size = 0;
  const auto exportKey = [&] {
    return capiStatus(CryptExportKey(pair.get(), 0, PRIVATEKEYBLOB, 0, blob.data(), &size), "CryptExportKey");
  };
  TRY(exportKey());
  TRY(blob.allocate(size));
  TRY(exportKey());
  blob.truncate(size);
  return rsaKeyFromCapiBlob(blob, key);
}

Status generateWithCapi(size_t bits, RSA_KEY& key) {
  std::array<unsigned long, 2> random{};
  TRY(cryptoRandom(mutableBytesOf(random)));
  const auto name = FixedString<2 * sizeof random + 1>::format("%08lx%08lx", random[0], random[1]);
  HCRYPTPROV container = 0;
  const auto acquire = [&](DWORD flags) {
    return capiStatus(CryptAcquireContextA(&container, name.c_str(), nullptr, PROV_RSA_AES, flags),
                      "CryptAcquireContext");
  };

  TRY(acquire(CRYPT_NEWKEYSET));
  const Status generated = generateInContainer(container, bits, key);
  CryptReleaseContext(container, 0);
  // A key of which a copy stays in the user's profile is not one to use.
  const Status deleted = acquire(CRYPT_DELETEKEYSET);
  return firstFailure(generated, deleted);
}

}  // namespace

Status rsaGenerateKey(RSA_KEY& key, size_t bits, uint32_t publicExponent) {
  if (publicExponent != 0 && publicExponent != kRsaDefaultExponent) return kErrInvalidArgument;
  if (!isValidSize(bits)) return kErrBufferTooSmall;
  rsaKeyFree(key);
  const BCRYPT_ALG_HANDLE provider = cngProvider(CngAlgorithm::kRsa);
  const Status status = provider ? generateWithCng(provider, bits, key) : generateWithCapi(bits, key);
  if (status != kOk) rsaKeyFree(key);
  return status;
}

Status rsaKeyFromCapiBlob(ByteView blob, RSA_KEY& key) {
  ByteReader in(blob);
  in.require(in.u8() == PRIVATEKEYBLOB);
  in.require(in.u8() == CUR_BLOB_VERSION);
  in.skip(sizeof(BLOBHEADER::reserved) + sizeof(BLOBHEADER::aiKeyAlg));
  in.require(in.u32le() == kCapiPrivateKeyMagic);
  const size_t bits = in.u32le();
  in.require(isValidSize(bits));
  TRY(in.status());

  RSA_KEY read;
  read.publicExponent = in.u32le();
  const RsaNumbers<MutableBytes> numbers = rsaGetKeyPointers(read, bits);
  for (const MutableBytes field : {numbers.modulus, numbers.prime1, numbers.prime2, numbers.exponent1,
                                   numbers.exponent2, numbers.coefficient, numbers.privateExponent}) {
    ByteWriter(field).reversed(in.bytes(field.size()));
  }
  TRY(in.finish());
  key = read;
  return kOk;
}

}  // namespace vornik
