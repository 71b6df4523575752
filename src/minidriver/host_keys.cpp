#include "minidriver/host_keys.h"

#include <climits>

#include "minidriver/caller.h"
#include "tool/base/table.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr wchar_t kContainerName[] = L"Minidriver";
constexpr size_t kPaddingRoom = 128;

// Starts from an empty container, whatever an earlier server left in it.
Status cmAcquireHostKeyContainer(PkcsToken& token) {
  if (token.hostProvider) return kOk;
  HCRYPTPROV provider = 0;
  CryptAcquireContextW(&provider, kContainerName, MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_DELETEKEYSET);
  TRY(requireParameter(
      CryptAcquireContextW(&provider, kContainerName, MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_NEWKEYSET)));
  token.hostProvider.reset(provider);
  return kOk;
}

bool ownsKey(const PkcsToken& token, CARD_KEY_HANDLE key) {
  return findRow(token.hostKeys, key, &HostKey::get) != nullptr;
}

Status setParameter(const PkcsToken& token, CARD_KEY_HANDLE key, DWORD parameter, ByteView value) {
  return requireParameter(ownsKey(token, key) && CryptSetKeyParam(key, parameter, value.data(), 0));
}

}  // namespace

bool isCardKey(const PkcsToken& token, CARD_KEY_HANDLE key, const char* complaint) {
  if (token.isServerSKI) return false;
  if (key > UINT8_MAX) kTrace.message(complaint);
  return key <= UINT8_MAX;
}

Status importHostKey(PkcsToken& token, ALG_ID algorithm, ByteView value, CARD_KEY_HANDLE& key) {
  TRY(cmAcquireHostKeyContainer(token));
  const BLOBHEADER header = {
      .bType = PLAINTEXTKEYBLOB, .bVersion = CUR_BLOB_VERSION, .reserved = 0, .aiKeyAlg = algorithm};
  Buffer blob;
  TRY(blob.build(
      [&](ByteWriter& out) { out.bytes(bytesOf(header)).u32le(static_cast<uint32_t>(value.size())).bytes(value); }));

  HCRYPTKEY imported = 0;
  TRY(requireParameter(
      CryptImportKey(token.hostProvider.get(), blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &imported)));
  TRY(token.hostKeys.pushBack(HostKey(imported)));
  key = imported;
  return kOk;
}

Status destroyHostKey(PkcsToken& token, CARD_KEY_HANDLE key) {
  HostKey* const owner = std::ranges::find(token.hostKeys, key, &HostKey::get);
  TRY(requireParameter(owner != token.hostKeys.end()));
  token.hostKeys.erase(owner);
  if (token.hostKeys.empty()) token.hostProvider.reset();
  return kOk;
}

Status hostKeyBlockLength(const PkcsToken& token, CARD_KEY_HANDLE key, DWORD& length) {
  if (!token.hostProvider) return kScardInvalidParameter;
  DWORD bits = 0;
  DWORD size = sizeof(bits);
  if (!ownsKey(token, key) || !CryptGetKeyParam(key, KP_BLOCKLEN, mutableBytesOf(bits).data(), &size, 0)) {
    return kScardInvalidHandle;
  }
  length = bits / CHAR_BIT;
  return kOk;
}

Status setHostKeyCbc(const PkcsToken& token, CARD_KEY_HANDLE key) {
  return setParameter(token, key, KP_MODE, bytesOf(DWORD{CRYPT_MODE_CBC}));
}

Status setHostKeyIv(const PkcsToken& token, CARD_KEY_HANDLE key, ByteView iv) {
  // CryptoAPI takes no length, and reads a whole block.
  DWORD blockLength = 0;
  TRY(requireParameter(hostKeyBlockLength(token, key, blockLength) == kOk && iv.size() >= blockLength));
  return setParameter(token, key, KP_IV, iv);
}

Status encryptWithHostKey(const PkcsToken& token, CARD_KEY_HANDLE key, ByteView plain, Buffer& cryptogram) {
  TRY(setParameter(token, key, KP_PADDING, bytesOf(DWORD{PKCS5_PADDING})));
  Buffer work;
  TRY(work.build([&](ByteWriter& out) { out.bytes(plain).fill(0, kPaddingRoom); }));
  auto length = static_cast<DWORD>(plain.size());
  TRY(requireParameter(CryptEncrypt(key, 0, TRUE, 0, work.data(), &length, static_cast<DWORD>(work.size()))));
  work.truncate(length);
  cryptogram = std::move(work);
  return kOk;
}

}  // namespace vornik
