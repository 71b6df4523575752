/*
 * Runs the demo's counterpart on Windows' own cryptography: it checks RSA and ECDSA signatures,
 * encrypts under an RSA public key and builds a self-signed certificate. The RSA paths import the
 * public blob into a short-lived CryptoAPI provider, while ECDSA goes through CNG. CryptoAPI keeps
 * RSA numbers least significant byte first, so signatures and ciphertexts are reversed on their
 * way in or out; CNG takes them as they are. A failed call becomes an exception that carries the
 * call's name.
 */
#include "examples/windows_crypto.h"

#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <stdexcept>
#include <string>

#include "sim/common/bytes.h"

namespace demo {
namespace {

// Covers both API styles: CryptoAPI's BOOL converts to bool directly, while CNG callers must
// compare the status with 0 first.
void require(bool succeeded, const std::string& call) {
  if (!succeeded) throw std::runtime_error(call + " failed");
}

DWORD sizeOf(ByteView bytes) { return static_cast<DWORD>(bytes.size()); }

// Owns a provider and the key imported into it. The key handle belongs to the provider, so the
// destructor destroys the key first.
struct RsaKey {
  explicit RsaKey(ByteView blob) {
    // CRYPT_VERIFYCONTEXT asks for a temporary provider without a stored key container, which is
    // enough for public keys.
    require(CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT),
            "CryptAcquireContext");
    require(CryptImportKey(provider, blob.data(), sizeOf(blob), 0, 0, &key), "CryptImportKey");
  }
  // A copy would release the same two handles a second time.
  RsaKey(const RsaKey&) = delete;
  RsaKey& operator=(const RsaKey&) = delete;
  ~RsaKey() {
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);
  }

  HCRYPTPROV provider = 0;
  HCRYPTKEY key = 0;
};

// Calls `produce(buffer, &size)` in Windows' usual way: once for the size, once for the bytes.
template <typename Produce>
Bytes sized(const char* call, Produce produce) {
  DWORD size = 0;
  require(produce(nullptr, &size), call);
  Bytes bytes(size);
  require(produce(bytes.data(), &size), call);
  // The first call may report more than is finally needed; the second sets the true count, so the
  // surplus is cut off here.
  bytes.resize(size);
  return bytes;
}

// The type selects which structure Windows expects behind the untyped pointer, so the two must
// match.
Bytes encode(const char* type, const void* record) {
  return sized("CryptEncodeObject",
               [&](BYTE* out, DWORD* size) { return CryptEncodeObject(X509_ASN_ENCODING, type, record, out, size); });
}

// Gives midnight UTC on 1 January of the year that many years ahead, not the same day: with 0 the
// time already lies in the past, with 2 it is between one and two years away.
FILETIME yearsFromNow(WORD years) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  const SYSTEMTIME newYear{.wYear = static_cast<WORD>(now.wYear + years), .wMonth = 1, .wDay = 1};
  FILETIME time;
  SystemTimeToFileTime(&newYear, &time);
  return time;
}

}  // namespace

void verifyRsaSha256(ByteView publicKey, ByteView digest, ByteView signature) {
  const RsaKey rsa(publicKey);
  HCRYPTHASH hash = 0;
  // Nothing is hashed here: the hash object only carries the finished digest into the
  // verification. CryptSetHashParam gets no length, so the digest must hold the full 32 bytes of
  // SHA-256.
  require(CryptCreateHash(rsa.provider, CALG_SHA_256, 0, 0, &hash), "CryptCreateHash");
  // The result is kept rather than thrown at once, so that the hash is destroyed on both outcomes,
  // and before `rsa` releases its provider.
  const bool verified =
      CryptSetHashParam(hash, HP_HASHVAL, digest.data(), 0) &&
      CryptVerifySignatureA(hash, sim::reversed(signature).data(), sizeOf(signature), rsa.key, nullptr, 0);
  CryptDestroyHash(hash);
  require(verified, "CryptVerifySignature");
}

void verifyEcdsaP256(ByteView publicKey, ByteView digest, ByteView signature) {
  BCRYPT_ALG_HANDLE ecdsa = nullptr;
  BCRYPT_KEY_HANDLE key = nullptr;
  require(BCryptOpenAlgorithmProvider(&ecdsa, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) == 0,
          "BCryptOpenAlgorithmProvider");
  // CNG takes pointers to non-const bytes, hence bytesOf; its temporaries live until the whole
  // expression ends. The signature is r followed by s, 32 bytes each, not a DER sequence.
  const bool verified = BCryptImportKeyPair(ecdsa, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key, sim::bytesOf(publicKey).data(),
                                            sizeOf(publicKey), 0) == 0 &&
                        BCryptVerifySignature(key, nullptr, sim::bytesOf(digest).data(), sizeOf(digest),
                                              sim::bytesOf(signature).data(), sizeOf(signature), 0) == 0;
  BCryptDestroyKey(key);
  BCryptCloseAlgorithmProvider(ecdsa, 0);
  require(verified, "BCryptVerifySignature");
}

Bytes encryptRsa(ByteView publicKey, ByteView plaintext) {
  const RsaKey rsa(publicKey);
  // CryptEncrypt works in place, so the buffer must have room for a ciphertext as long as the
  // modulus. The blob's length suffices, as it is the modulus plus 20 bytes of headers: 276
  // against 256 for 2048 bits.
  Bytes block = sim::paddedTo(plaintext, publicKey.size());
  // Goes in as the plaintext's length and comes out as the ciphertext's. With flags of 0 the
  // padding is PKCS #1 v1.5, which leaves at most the modulus length less 11 bytes for plaintext.
  DWORD size = sizeOf(plaintext);
  require(CryptEncrypt(rsa.key, 0, TRUE, 0, block.data(), &size, sizeOf(block)), "CryptEncrypt");
  block.resize(size);
  return sim::reversed(block);
}

Bytes selfSignedCertificate(const char* subject, ByteView publicKey, const std::function<Bytes(ByteView body)>& sign) {
  Bytes name = sized("CertStrToName", [&](BYTE* out, DWORD* size) {
    return CertStrToNameA(X509_ASN_ENCODING, subject, CERT_X500_NAME_STR, nullptr, out, size, nullptr);
  });
  Bytes key = encode(RSA_CSP_PUBLICKEYBLOB, publicKey.data());
  // The structures want non-const strings, so the identifiers are copied into arrays.
  char keyAlgorithm[] = szOID_RSA_RSA;
  char signatureAlgorithm[] = szOID_RSA_SHA256RSA;
  BYTE serial = 1;

  // The record only points at the name, key, serial number and identifiers, so these must outlive
  // the encoding. Issuer and subject share one name, which makes the certificate self-issued.
  const CERT_INFO info{.dwVersion = CERT_V3,
                       .SerialNumber = {sizeof serial, &serial},
                       .SignatureAlgorithm = {signatureAlgorithm},
                       .Issuer = {sizeOf(name), name.data()},
                       .NotBefore = yearsFromNow(0),
                       .NotAfter = yearsFromNow(2),
                       .Subject = {sizeOf(name), name.data()},
                       .SubjectPublicKeyInfo = {{keyAlgorithm}, {sizeOf(key), key.data()}}};
  Bytes body = encode(X509_CERT_TO_BE_SIGNED, &info);
  // `sign` receives exactly the encoded body that is embedded below. Windows reverses the
  // signature while encoding X509_CERT, so it is handed over least significant byte first.
  Bytes signature = sim::reversed(sign(body));
  const CERT_SIGNED_CONTENT_INFO certificate{
      {sizeOf(body), body.data()}, {signatureAlgorithm}, {sizeOf(signature), signature.data()}};
  return encode(X509_CERT, &certificate);
}

}  // namespace demo
