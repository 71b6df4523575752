#include "tool/trace/trace_cipher.h"

#include "tool/base/byte_writer.h"
#include "tool/base/once.h"

namespace vornik {
namespace {

using CryptKey = UniqueHandle<HCRYPTKEY, CryptDestroyKey>;
using Block = ByteArray<kTraceBlockSize>;

constexpr size_t kAesKeySize = 24;
constexpr DWORD kRsaPublicMagic = 0x31415352;  // "RSA1"
constexpr DWORD kPublicExponent = 65537;

// Never released: a library that traces stays loaded.
constinit Lazy<HCRYPTPROV> sharedProvider;

HCRYPTPROV provider() {
  return sharedProvider.get([] {
    HCRYPTPROV acquired = 0;
    return CryptAcquireContextA(&acquired, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ? acquired : 0;
  });
}

bool drawRandom(MutableBytes out) { return CryptGenRandom(provider(), static_cast<DWORD>(out.size()), out.data()); }

CryptKey importKey(ByteView blob) {
  HCRYPTKEY key = 0;
  return CryptKey(CryptImportKey(provider(), blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &key) ? key : 0);
}

CryptKey importPublicKey(const ByteArray<kTraceModulusSize>& modulus) {
  const BLOBHEADER header{PUBLICKEYBLOB, CUR_BLOB_VERSION, 0, CALG_RSA_KEYX};
  const RSAPUBKEY parameters{kRsaPublicMagic, 8 * kTraceModulusSize, kPublicExponent};
  ByteArray<sizeof(header) + sizeof(parameters) + kTraceModulusSize> blob{};
  ByteWriter(blob).bytes(bytesOf(header)).bytes(bytesOf(parameters)).reversed(modulus);
  return importKey(blob);
}

CryptKey trcImportAesKey(const ByteArray<kAesKeySize>& value) {
  const BLOBHEADER header{PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, CALG_AES_192};
  SecretArray<sizeof(header) + sizeof(DWORD) + kAesKeySize> blob;
  ByteWriter(blob).bytes(bytesOf(header)).u32le(kAesKeySize).bytes(value);
  CryptKey key = importKey(blob);
  const DWORD mode = CRYPT_MODE_ECB;
  if (key && !CryptSetKeyParam(key.get(), KP_MODE, bytesOf(mode).data(), 0)) key.reset();
  return key;
}

bool wrapKey(const ByteArray<kAesKeySize>& value, const CryptKey& publicKey, ByteArray<kTraceModulusSize>& wrapped) {
  SecretArray<kTraceModulusSize> work;
  copyPadded(value, work);
  DWORD size = kAesKeySize;
  if (!CryptEncrypt(publicKey.get(), 0, TRUE, 0, work.data(), &size, kTraceModulusSize)) return false;
  std::ranges::reverse_copy(work, wrapped.begin());
  return size == kTraceModulusSize;
}

bool trcEncryptBlock(const CryptKey& key, Block& block) {
  DWORD size = kTraceBlockSize;
  return CryptEncrypt(key.get(), 0, FALSE, 0, block.data(), &size, kTraceBlockSize);
}

bool nextKeyStream(TraceCipher& cipher, Block& stream) {
  ByteWriter(stream).fill(0, kTraceBlockSize - sizeof(cipher.counter)).u32be(cipher.counter++);
  xorBytes(stream, cipher.counterBase);
  return trcEncryptBlock(cipher.aesKey, stream);
}

}  // namespace

bool trcMakeSessionKey(TraceCipher& cipher) {
  const auto& modulus = trcConfig().modulus;
  if (!modulus || !provider()) return false;
  const CryptKey publicKey = importPublicKey(*modulus);
  SecretArray<kAesKeySize> value;
  if (!publicKey || !drawRandom(value) || !drawRandom(cipher.counterBase)) return false;
  if (wrapKey(value, publicKey, cipher.wrappedKey)) cipher.aesKey = trcImportAesKey(value);
  return static_cast<bool>(cipher.aesKey);
}

bool trcEncryptParam(TraceCipher& cipher, ByteView plain, MutableBytes out) {
  SecretArray<kTraceBlockSize> stream;
  for (size_t offset = 0; offset < plain.size(); offset += kTraceBlockSize) {
    if (!nextKeyStream(cipher, stream)) return false;
    xorBytes(stream, plain.subspan(offset));
    copyPadded(stream, atMost(out.subspan(offset), kTraceBlockSize));
  }
  return true;
}

}  // namespace vornik
