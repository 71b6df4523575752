#include "crypto/primitives.h"

#include "crypto/providers.h"
#include "tool/base/byte_writer.h"

namespace vornik {
namespace {

// Room for the header of either kind of key blob, and an AES-256 key.
using KeyBlob = SecretArray<sizeof(BCRYPT_KEY_DATA_BLOB_HEADER) + kAes256KeySize>;

struct BackEndNames {
  CngAlgorithm cng;
  ALG_ID capi;
};

// In the order of CryptoPrimitive.
constexpr BackEndNames kNames[] = {
    {CngAlgorithm::kMd5, CALG_MD5},        {CngAlgorithm::kSha1, CALG_SHA1},      {CngAlgorithm::kSha256, CALG_SHA_256},
    {CngAlgorithm::kSha384, CALG_SHA_384}, {CngAlgorithm::kSha512, CALG_SHA_512}, {CngAlgorithm::kDes, CALG_DES},
    {CngAlgorithm::kAes, CALG_AES},
};

const BackEndNames& namesOf(CryptoPrimitive primitive) { return kNames[static_cast<size_t>(primitive)]; }

ULONG sizeOf(ByteView bytes) { return static_cast<ULONG>(bytes.size()); }

Status importCngKey(BCRYPT_ALG_HANDLE provider, ByteView key, CRYPTO_HANDLES& handles) {
  KeyBlob storage;
  ByteWriter blob(storage);
  TRY(blob.u32le(BCRYPT_KEY_DATA_BLOB_MAGIC)
          .u32le(BCRYPT_KEY_DATA_BLOB_VERSION1)
          .u32le(sizeOf(key))
          .bytes(key)
          .status());
  return cngStatus(cng().importKey(provider, nullptr, BCRYPT_KEY_DATA_BLOB, &handles.cngKey, nullptr, 0, storage.data(),
                                   sizeOf(blob.written()), 0),
                   "BCryptImportKey");
}

ALG_ID capiAesAlgorithm(size_t keySize) {
  return keySize == kAes128KeySize ? CALG_AES_128 : keySize == kAes192KeySize ? CALG_AES_192 : CALG_AES_256;
}

Status importCapiKey(ALG_ID algorithm, ByteView key, CRYPTO_HANDLES& handles) {
  const BLOBHEADER header{PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0,
                          algorithm == CALG_AES ? capiAesAlgorithm(key.size()) : algorithm};
  KeyBlob storage;
  ByteWriter blob(storage);
  TRY(blob.bytes(bytesOf(header)).u32le(sizeOf(key)).bytes(key).status());
  TRY(capiStatus(CryptImportKey(cryptoCapiProvider(), storage.data(), sizeOf(blob.written()), 0, 0, &handles.capiKey),
                 "CryptImportKey"));
  constexpr DWORD kMode = CRYPT_MODE_ECB;
  return capiStatus(CryptSetKeyParam(handles.capiKey, KP_MODE, bytesOf(kMode).data(), 0), "CryptSetKeyParam");
}

}  // namespace

Status primitiveCreateHash(CryptoPrimitive primitive, CRYPTO_HANDLES& handles) {
  const BackEndNames& names = namesOf(primitive);
  if (const BCRYPT_ALG_HANDLE provider = cngProvider(names.cng)) {
    return cngStatus(cng().createHash(provider, &handles.cngHash, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash");
  }
  return capiStatus(CryptCreateHash(cryptoCapiProvider(), names.capi, 0, 0, &handles.capiHash), "CryptCreateHash");
}

Status primitiveHashData(const CRYPTO_HANDLES& handles, ByteView data) {
  if (data.size() > ULONG_MAX) return kErrInvalidArgument;
  if (handles.cngHash) {
    return cngStatus(cng().hashData(handles.cngHash, const_cast<PUCHAR>(data.data()), sizeOf(data), 0),
                     "BCryptHashData");
  }
  return capiStatus(CryptHashData(handles.capiHash, data.data(), sizeOf(data), 0), "CryptHashData");
}

Status primitiveFinishHash(const CRYPTO_HANDLES& handles, MutableBytes digest) {
  DWORD size = sizeOf(digest);
  if (handles.cngHash) return cngStatus(cng().finishHash(handles.cngHash, digest.data(), size, 0), "BCryptFinishHash");
  return capiStatus(CryptGetHashParam(handles.capiHash, HP_HASHVAL, digest.data(), &size, 0), "CryptGetHashParam");
}

Status primitiveImportKey(CryptoPrimitive primitive, ByteView key, CRYPTO_HANDLES& handles) {
  const BackEndNames& names = namesOf(primitive);
  const BCRYPT_ALG_HANDLE provider = cngProvider(names.cng);
  return provider ? importCngKey(provider, key, handles) : importCapiKey(names.capi, key, handles);
}

Status primitiveCipherBlock(const CRYPTO_HANDLES& handles, CipherDirection direction, MutableBytes block) {
  const bool encrypt = direction == CipherDirection::kEncrypt;
  const DWORD size = sizeOf(block);
  DWORD done = size;
  if (handles.cngKey) {
    const auto process = encrypt ? cng().encrypt : cng().decrypt;
    return cngStatus(process(handles.cngKey, block.data(), size, nullptr, nullptr, 0, block.data(), size, &done, 0),
                     encrypt ? "BCryptEncrypt" : "BCryptDecrypt");
  }
  if (encrypt) return capiStatus(CryptEncrypt(handles.capiKey, 0, FALSE, 0, block.data(), &done, size), "CryptEncrypt");
  return capiStatus(CryptDecrypt(handles.capiKey, 0, FALSE, 0, block.data(), &done), "CryptDecrypt");
}

void primitiveRelease(CRYPTO_HANDLES& handles) {
  if (handles.cngKey) cng().destroyKey(handles.cngKey);
  if (handles.cngHash) cng().destroyHash(handles.cngHash);
  if (handles.capiKey) CryptDestroyKey(handles.capiKey);
  if (handles.capiHash) CryptDestroyHash(handles.capiHash);
  handles = {};
}

}  // namespace vornik
