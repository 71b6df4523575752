/*
 * Serves both ends of secure key injection; token.isServerSKI tells which end the token plays. On
 * the server, MDImportSessionKey or CardGetSharedKeyHandle makes a host key, and MDEncryptData
 * enciphers a record under it. On the card's side, the engine imports the key and
 * CardProcessEncryptedData gives it the enciphered block. The handle is then the one-byte number
 * that the engine assigned. The two kinds of handle are not interchangeable, which is why
 * CardDestroyKey has to tell them apart.
 */
#include "minidriver/session_key_entries.h"

#include "minidriver/caller.h"
#include "minidriver/card_call.h"
#include "minidriver/host_keys.h"
#include "minidriver/key_trace.h"
#include "minidriver/secure_records.h"
#include "ostrel/table/key_injection.h"
#include "property/credentials.h"
#include "tool/base/byte_reader.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"cmMain"};

// The configured key is imported as CALG_3DES, which takes three DES keys of 8 bytes.
constexpr size_t kSharedKeySize = 24;
// Compared with dwFlags as a whole, so two of them combined are refused.
constexpr DWORD kWrappingPaddings[] = {CARD_PADDING_NONE, CARD_PADDING_PKCS1, CARD_PADDING_OAEP};

// The arguments that name a session key, for the server or for the card.
struct CallerKey {
  // Null until callerKey has found the name in the table.
  const SessionAlgorithm* algorithm = nullptr;
  ByteView input;

  // Reads with a reader of its own and so consumes nothing of `input`. callerKey has already seen
  // to it that the first word is there.
  bool hasHeader() const { return ByteReader(input).u32le() == BCRYPT_KEY_DATA_BLOB_MAGIC; }
};

Status callerKey(LPCWSTR pwszBlobType, LPCWSTR pwszAlgId, PBYTE pbInput, DWORD cbInput, CallerKey& key) {
  std::wstring_view blobType;
  std::wstring_view algorithm;
  TRY(callerText(pwszBlobType, blobType));
  TRY(callerText(pwszAlgId, algorithm));
  TRY(callerBytes(pbInput, cbInput, key.input));
  kTrace.secret("pbInput", key.input);
  key.algorithm = findRow(kSessionAlgorithms, algorithm, &SessionAlgorithm::name);
  // An unknown algorithm arrives here as a null row. The length test is strict and holds for raw
  // keys too: input no longer than a header is refused even if it has none.
  return requireParameter(blobType == kKeyDataBlob && key.algorithm && key.input.size() > kKeyDataHeaderSize);
}

// On success `function` is a row of kSecureFunctions and never null, so the entries use its
// number, name and answer size without another test.
Status callerFunction(LPCWSTR pwszSecureFunction, const SecureFunction*& function) {
  std::wstring_view name;
  TRY(callerText(pwszSecureFunction, name));
  function = findRow(kSecureFunctions, name, &SecureFunction::name);
  return requireParameter(function != nullptr);
}

Status requireServerMode(const PkcsToken& token, const char* complaint) {
  if (!token.isServerSKI) kTrace.flag("token->isServerSKI", false).message(complaint);
  return requireParameter(token.isServerSKI);
}

// Runs `make()`, which sets `*phKey` when it succeeds.
template <class Make>
Status giveKey(PCARD_KEY_HANDLE phKey, Make make) {
  // Checked before the first write. The zero then stays if `make` fails before it sets a handle,
  // and the entries that take a handle refuse zero.
  TRY(requireWritable(phKey));
  *phKey = 0;
  TRY(make());
  kTrace.handle64("*phKey", *phKey);
  return kOk;
}

// The key behind a BCRYPT_KEY_DATA_BLOB_HEADER, which ends in the key's length.
ByteView readKeyData(ByteReader& in) {
  // Skips the magic and the version, 8 bytes, to reach the length. For a key of 16 bytes the word
  // at offset 8 is 16, and the key fills offsets 12 to 27. A length beyond the input shows only in
  // in.status(), which the caller must check before using the result.
  in.skip(offsetof(BCRYPT_KEY_DATA_BLOB_HEADER, cbKeyData));
  return in.bytes(in.u32le());
}

// For triple DES the type decides and the length is not looked at. Otherwise the length in bytes
// does: 32 * 8 = 256 gives CALG_AES_256. A length that is none of the three gets the general
// CALG_AES.
ALG_ID hostAlgorithm(SessionKeyType type, size_t keySize) {
  if (type == kSessionKey3Des) return CALG_3DES;
  if (type == kSessionKey3Des112) return CALG_3DES_112;
  switch (keySize * 8) {
    case 128: return CALG_AES_128;
    case 192: return CALG_AES_192;
    case 256: return CALG_AES_256;
    default: return CALG_AES;
  }
}

// Bytes behind the key have no meaning here, unlike in importSharedServerKey.
Status importServerKey(PkcsToken& token, const CallerKey& key, CARD_KEY_HANDLE& handle) {
  ByteReader in(key.input, kScardInvalidParameter);
  const ByteView value = readKeyData(in);
  TRY(in.status());
  return importHostKey(token, hostAlgorithm(key.algorithm->type, value.size()), value, handle);
}

// The shared key is the caller's, which an ALG_ID may follow, or else the configured one.
Status importSharedServerKey(PkcsToken& token, ByteView input, CARD_KEY_HANDLE& handle) {
  // No input means the configured key, always as triple DES.
  if (input.empty()) {
    Buffer configured;
    const Status rv = readCredential(kCredentialSharedKey, kSharedKeySize, configured);
    // Only a lack of memory keeps its own code; every other failure to read the credential looks
    // to the caller like a bad argument.
    if (rv != kOk) return isOutOfMemory(rv) ? rv : kScardInvalidParameter;
    return importHostKey(token, CALG_3DES, configured, handle);
  }
  ByteReader in(input, kScardInvalidParameter);
  const ByteView value = readKeyData(in);
  // Only a rest of exactly four bytes is read as an ALG_ID. With a key of 24 bytes, an input of 12
  // + 24 + 4 = 40 bytes names its algorithm, and one of 36 means CALG_3DES.
  const ALG_ID algorithm = in.remaining() == sizeof(ALG_ID) ? in.u32le() : CALG_3DES;
  TRY(in.status());
  return importHostKey(token, algorithm, value, handle);
}

// The engine numbers its keys in one byte, which is why CardProcessEncryptedData refuses handles
// above UINT8_MAX. `handle` is set only after the import has succeeded.
Status importCardKey(PkcsToken& token, const SessionKeyImport& import, CARD_KEY_HANDLE& handle) {
  uint8_t key = 0;
  TRY(token.cardmdEngine->importSessionKey(token, import, key));
  handle = key;
  return kOk;
}

// A list of one block, both from the caller's allocator.
Status handOverBlock(PCARD_DATA card, ByteView header, ByteView cryptogram, PCARD_ENCRYPTED_DATA& blocks,
                     DWORD& count) {
  CspBuffer list(card);
  CspBuffer block(card);
  // Both allocations come before the first hand-over, so a failure leaves `blocks` and `count` as
  // the caller of this function had set them.
  TRY(list.allocate(sizeof(CARD_ENCRYPTED_DATA)));
  TRY(block.allocate(header.size() + cryptogram.size()));
  ByteWriter(block.bytes()).bytes(header).bytes(cryptogram);
  kTrace.buf("((PCARD_ENCRYPTED_DATA)*ppEncryptedData)[i].pbEncryptedData", block.bytes()).message("Encrypted");

  DWORD listSize = 0;
  // The list has to go first: `blocks` points to it only from here on, and the next line writes
  // into its element. Its size in bytes is dropped, since the caller is told the number of blocks
  // instead.
  list.handOver(blocks, listSize);
  block.handOver(blocks->pbEncryptedData, blocks->cbEncryptedData);
  count = 1;
  return kOk;
}

// Takes exactly one block, as handOverBlock makes it. The list must prove readable before its
// fields are used.
Status callerBlock(const CARD_ENCRYPTED_DATA* blocks, DWORD count, ByteView& block) {
  if (!blocks) kTrace.message("pEncryptedData = <NULL POINTER>");
  TRY(requireParameter(count == 1 && isReadable(blocks, sizeof(*blocks))));
  TRY(callerBytes(blocks->pbEncryptedData, blocks->cbEncryptedData, block));
  kTrace.dec("i", 0).buf("pEncryptedData[i].pbEncryptedData", block).message("Encrypted");
  return kOk;
}

}  // namespace

DWORD WINAPI MDImportSessionKey(PCARD_DATA card, LPCWSTR pwszBlobType, LPCWSTR pwszAlgId, PCARD_KEY_HANDLE phKey,
                                PBYTE pbInput, DWORD cbInput) {
  const CardCall call(kModule, card);
  call.wstr("pwszBlobType", pwszBlobType).wstr("pwszAlgId", pwszAlgId);
  return call.run(Refresh::kUnlessServer, [&](PkcsToken& token) {
    CallerKey key;
    TRY(callerKey(pwszBlobType, pwszAlgId, pbInput, cbInput, key));
    // Raw key bytes are refused here, while CardImportSessionKey takes them.
    TRY(requireParameter(key.hasHeader()));
    TRY(requireServerMode(token, "SKI: MDImportSessionKey called in non Server mode!"));
    return giveKey(phKey, [&] { return importServerKey(token, key, *phKey); });
  });
}

DWORD WINAPI MDEncryptData(PCARD_DATA card, CARD_KEY_HANDLE hKey, LPCWSTR pwszSecureFunction, PBYTE pbInput,
                           DWORD cbInput, DWORD dwFlags, PCARD_ENCRYPTED_DATA* ppEncryptedData,
                           PDWORD pcEncryptedData) {
  const CardCall call(kModule, card);
  call.handle64("hKey", hKey).wstr("pwszSecureFunction", pwszSecureFunction).hex("dwFlags", dwFlags);
  call.secret("pbInput", {pbInput, cbInput});
  return call.run(Refresh::kUnlessServer, [&](PkcsToken& token) {
    const SecureFunction* function = nullptr;
    ByteView input;
    TRY(callerFunction(pwszSecureFunction, function));
    TRY(callerBytes(pbInput, cbInput, input));
    TRY(requireParameter(hKey != 0 && !input.empty() && dwFlags == CARD_BLOCK_PADDING));
    // The outputs are cleared before the mode check and the encryption, so a failure from there on
    // leaves a null list and a count of zero.
    TRY(requireWritable(ppEncryptedData, pcEncryptedData));
    *ppEncryptedData = nullptr;
    *pcEncryptedData = 0;
    TRY(requireServerMode(token, "SKI: MDEncryptData called in non Server mode!"));

    Buffer record;
    Buffer cryptogram;
    TRY(buildSecureRecord(function->number, input, record));
    // The whole record is enciphered, its header included. A key pair's header therefore reaches
    // the card twice: in the clear at the start of the block, and again inside the cryptogram.
    TRY(encryptWithHostKey(token, hKey, record, cryptogram));
    return handOverBlock(card, clearHeaderOf(function->number, record), cryptogram, *ppEncryptedData, *pcEncryptedData);
  });
}

DWORD WINAPI CardImportSessionKey(PCARD_DATA card, BYTE bContainerIndex, LPVOID pPaddingInfo, LPCWSTR pwszBlobType,
                                  LPCWSTR pwszAlgId, PCARD_KEY_HANDLE phKey, PBYTE pbInput, DWORD cbInput,
                                  DWORD dwFlags) {
  const CardCall call(kModule, card);
  call.dec("bContainerIndex", bContainerIndex).handle("&pPaddingInfo", pPaddingInfo);
  call.wstr("pwszBlobType", pwszBlobType).wstr("pwszAlgId", pwszAlgId).hex("dwFlags", dwFlags);
  return call.run(Refresh::kUnlessServer, [&](PkcsToken& token) {
    CallerKey key;
    TRY(callerKey(pwszBlobType, pwszAlgId, pbInput, cbInput, key));
    TRY(requireParameter(contains(kWrappingPaddings, dwFlags)));
    // importCardKey calls the engine without a test of its own.
    TRY(cmRequireEngine(token));
    // The input goes on whole, header included; the blob type chosen here tells the engine which
    // of the two forms it has.
    const SessionKeyImport import = {bContainerIndex, key.hasHeader() ? kKeyDataBlob : kRawKeyData, key.algorithm->name,
                                     key.input, dwFlags};
    return giveKey(phKey, [&] { return importCardKey(token, import, *phKey); });
  });
}

DWORD WINAPI CardGetSharedKeyHandle(PCARD_DATA card, PBYTE pbInput, DWORD cbInput, PBYTE* /*ppbOutput*/,
                                    PDWORD /*pcbOutput*/, PCARD_KEY_HANDLE phKey) {
  const CardCall call(kModule, card);
  call.secret("pbInput", {pbInput, cbInput});
  return call.run(Refresh::kUnlessServer, [&](PkcsToken& token) {
    ByteView input;
    TRY(callerBytes(pbInput, cbInput, input));
    return giveKey(phKey, [&] {
      // The card's side gets an empty import, which names no algorithm and no data, so `pbInput`
      // matters only to a server.
      return token.isServerSKI ? importSharedServerKey(token, input, *phKey) : importCardKey(token, {}, *phKey);
    });
  });
}

DWORD WINAPI CardProcessEncryptedData(PCARD_DATA card, CARD_KEY_HANDLE hKey, LPCWSTR pwszSecureFunction,
                                      PCARD_ENCRYPTED_DATA pEncryptedData, DWORD cEncryptedData, PBYTE pbOutput,
                                      DWORD cbOutput, PDWORD pdwOutputLen, DWORD dwFlags) {
  const CardCall call(kRsaModule, card);
  call.handle64("hKey", hKey).wstr("pwszSecureFunction", pwszSecureFunction).hex("dwFlags", dwFlags);
  return call.run(Refresh::kUnlessServer, [&](PkcsToken& token) {
    const SecureFunction* function = nullptr;
    ByteView block;
    MutableBytes out;
    TRY(callerBlock(pEncryptedData, cEncryptedData, block));
    TRY(callerFunction(pwszSecureFunction, function));
    TRY(callerBuffer(pbOutput, cbOutput, out));
    TRY(requireWritable(pdwOutputLen));
    // Narrowing the handle to a byte below loses nothing because of the range tested here. A
    // server is turned away, since its handles name host keys.
    TRY(requireParameter(hKey != 0 && hKey <= UINT8_MAX && dwFlags == CARD_BLOCK_PADDING && !token.isServerSKI));
    *pdwOutputLen = 0;

    size_t length = function->answerSize;
    // With a null `pbOutput`, a function that has an answer only reports its size and the card
    // does nothing. A function without one has no size to ask for, so its block is processed even
    // then.
    if (const bool asksForSize = !pbOutput && length != 0; !asksForSize) {
      TRY(token.cardmdEngine->processEncData(token, static_cast<uint8_t>(hKey), function->name, block, out, length));
      call.buf("pbOutput", atMost(out, length));
    }
    *pdwOutputLen = static_cast<DWORD>(length);
    return kOk;
  });
}

DWORD WINAPI CardDestroyKey(PCARD_DATA card, CARD_KEY_HANDLE hKey) {
  const CardCall call(kRsaModule, card);
  call.handle64("hKey", hKey);
  return call.run(Refresh::kUnlessServer, [&](PkcsToken& token) {
    TRY(requireParameter(hKey != 0));
    // The cast below relies on isCardKey having accepted the handle; every other handle is treated
    // as a host key.
    if (!isCardKey(token, hKey, "SKI: CarDestroyKey called in wrong context!\n")) return destroyHostKey(token, hKey);
    return token.cardmdEngine->destroyKey(token, static_cast<uint8_t>(hKey));
  });
}

}  // namespace vornik
