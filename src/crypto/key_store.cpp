#include "crypto/key_store.h"

#include "property/credentials.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"SMKEYS"};

// A wrapped key that is no number below the modulus is as malformed as any other.
Status unwrapAesKey(const SM_KEY_ENTRY& entry, const RSA_KEY& unwrappingKey, SecretBytes<kOaepBlockSize>& aesKey) {
  SecretArray<kOaepBlockSize> block;
  if (const Status rv = rsaRawOperation(unwrappingKey, entry.wrappedKey, block); rv != kOk) {
    return rv == kErrRsaInputTooLarge ? kErrInvalidData : rv;
  }
  TRY(rsaOaepDecode(block, kSha256Size, aesKey));
  return aesKey.size() == kCcmKeySize ? kOk : kErrInvalidData;
}

// A store of plain entries needs no key.
Status unwrapEntries(std::span<SM_KEY_ENTRY> entries) {
  if (std::ranges::none_of(entries, &SM_KEY_ENTRY::enciphered)) return kOk;
  RSA_KEY unwrappingKey;
  TRY(rsaLoadKeyStoreKey(unwrappingKey));
  for (SM_KEY_ENTRY& entry : entries) {
    if (entry.enciphered) TRY(sm_key_dencrypt(entry, unwrappingKey, entry.coordinateSize()));
  }
  return kOk;
}

Status sm_free_keys_v1(SM_KEYS& store) {
  store.entries.clear();
  return kOk;
}

}  // namespace

Status rsaLoadKeyStoreKey(RSA_KEY& key) {
  Buffer blob;
  TRY(readCredential(kCredentialKeyStoreKey, kAnyCredentialSize, blob));
  RSA_KEY read;
  if (rsaKeyFromCapiBlob(blob, read) != kOk || read.bits != 8 * kOaepBlockSize || rsaCompleteKey(read) != kOk) {
    return rejectCredential(kCredentialKeyStoreKey);
  }
  key = read;
  return kOk;
}

Status sm_key_dencrypt(SM_KEY_ENTRY& entry, const RSA_KEY& unwrappingKey, size_t coordinateSize) {
  return TraceScope(kModule).run([&] {
    SecretBytes<kOaepBlockSize> aesKey;
    TRY(unwrapAesKey(entry, unwrappingKey, aesKey));
    CRYPTO_CTX context;
    TRY(cryptoAesCcmInit(context, aesKey, entry.data.size(), entry.nonce));
    SM_KEY_ENTRY plain;
    size_t length = 0;
    TRY(cryptoAesCcmFinal(context, entry.data, plain.data.storage(), length));
    if (length != 2 * coordinateSize) return kErrInvalidData;
    TRY(plain.data.resize(length));
    entry = plain;
    return kOk;
  });
}

Status sm_conv_buf_to_keys(ByteView value, SM_KEYS& store) {
  return TraceScope(kModule).run([&] {
    SM_KEYS opened;
    TRY(sm_parse_keys(value, opened));
    TRY(unwrapEntries(opened.entries));
    store = std::move(opened);
    return kOk;
  });
}

Status sm_free_keys(SM_KEYS& store) {
  if (store.version == kSmKeysVersion) return sm_free_keys_v1(store);
  kTrace.dec("smKeys->version", store.version).message("unkonw keys version");
  return kErrWrongType;
}

Status sm_get_key_size(const SM_KEYS& store, size_t index, size_t& size) {
  if (index >= store.entries.size()) return kErrInvalidArgument;
  size = store.entries[index].coordinateSize();
  return kOk;
}

Status sm_get_key(SM_KEYS& store, size_t index, size_t size, ByteView& x, ByteView& y) {
  const TraceScope trace(kModule);
  trace.dec("index", index).dec("size", size);
  return trace.run([&] {
    if (index >= store.entries.size() || store.entries[index].coordinateSize() != size) return kErrInvalidArgument;
    SM_KEY_ENTRY& entry = store.entries[index];
    TRY(unwrapEntries({&entry, 1}));
    x = entry.data.view().first(size);
    y = entry.data.view().last(size);
    trace.secret("X", x).secret("Y", y);
    return kOk;
  });
}

}  // namespace vornik
