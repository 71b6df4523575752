#include "tests/scenarios/faults/entry_calls.h"
#include "tests/scenarios/faults/errands.h"
#include "tests/scenarios/faults/injection.h"
#include "tests/support/keys.h"

namespace support {
namespace {

using enum EntryCall::Trait;
using enum HostileCaller::Use;
using sim::Bytes;
using sim::Input;
using sim::ResultCode;

constexpr size_t kBlockSize = 8;

// Where none can be had, a likely one.
CARD_KEY_HANDLE freshKey(const Stage& stage) { return std::max<CARD_KEY_HANDLE>(sharedKey(stage.provider).value, 1); }

wchar_t* property(HostileCaller& caller, const wchar_t* name) { return caller.text("wszProperty", name); }
DWORD* length(HostileCaller& caller) { return caller.record<DWORD>("pdwDataLen"); }

ResultCode getProperty(HostileCaller& caller, const Stage&) {
  const auto [data, size] = caller.output("pbData", Input::of(DWORD{}), kOptional);
  return caller.call(&CARD_DATA::pfnCardGetProperty, property(caller, CP_CARD_CACHE_MODE), data, size, length(caller),
                     flags(caller));
}

ResultCode setProperty(HostileCaller& caller, const Stage&) {
  const auto [data, size] = caller.input("pbData", Input::of(L"Sign the letter"));
  return caller.call(&CARD_DATA::pfnCardSetProperty, property(caller, CP_PIN_CONTEXT_STRING), data, size,
                     flags(caller));
}

ResultCode getContainerProperty(HostileCaller& caller, const Stage&) {
  const auto [data, size] = caller.output("pbData", Input::of(CONTAINER_INFO{CONTAINER_INFO_CURRENT_VERSION}));
  return caller.call(&CARD_DATA::pfnCardGetContainerProperty, container(caller, kRsaKey.container),
                     property(caller, CCP_CONTAINER_INFO), data, size, length(caller), flags(caller));
}

ResultCode setContainerProperty(HostileCaller& caller, const Stage&) {
  const auto [data, size] = caller.input("pbData", Input::of(ROLE_USER));
  return caller.call(&CARD_DATA::pfnCardSetContainerProperty, container(caller, kRsaKey.container),
                     property(caller, CCP_PIN_IDENTIFIER), data, size, flags(caller));
}

ResultCode getAlgorithmProperty(HostileCaller& caller, const Stage&) {
  const auto [data, size] = caller.output("pbData", Input::of(CARD_KEY_SIZES{}), kOptional);
  return caller.call(&CARD_DATA::pfnCardGetAlgorithmProperty, caller.text("pwszAlgId", BCRYPT_AES_ALGORITHM),
                     property(caller, CP_CARD_KEYSIZES), data, size, length(caller), flags(caller));
}

// Runs the call with a key of its own, since a card has room for only a few.
template <ResultCode (*kCall)(HostileCaller&, const Stage&, CARD_KEY_HANDLE)>
ResultCode withKey(HostileCaller& caller, const Stage& stage) {
  const CARD_KEY_HANDLE key = freshKey(stage);
  const ResultCode status = kCall(caller, stage, caller.number<CARD_KEY_HANDLE>("hKey", key));
  stage.provider.call(&CARD_DATA::pfnCardDestroyKey, key);
  return status;
}

ResultCode getKeyProperty(HostileCaller& caller, const Stage&, CARD_KEY_HANDLE key) {
  const auto [data, size] = caller.output("pbData", Input::of(DWORD{}), kOptional);
  return caller.call(&CARD_DATA::pfnCardGetKeyProperty, key, property(caller, CKP_BLOCK_LENGTH), data, size,
                     length(caller), flags(caller));
}

ResultCode setKeyProperty(HostileCaller& caller, const Stage&, CARD_KEY_HANDLE key) {
  const auto [data, size] = caller.input("pbInput", Bytes(kBlockSize, 1));
  return caller.call(&CARD_DATA::pfnCardSetKeyProperty, key, property(caller, CKP_INITIALIZATION_VECTOR), data, size,
                     flags(caller));
}

ResultCode destroyKey(HostileCaller& caller, const Stage&, CARD_KEY_HANDLE key) {
  return caller.call(&CARD_DATA::pfnCardDestroyKey, key);
}

ResultCode encrypt(HostileCaller& caller, CARD_KEY_HANDLE key, const wchar_t* function, const Bytes& record) {
  const auto [data, size] = caller.input("pbInput", record);
  return caller.call(&CARD_DATA::pfnMDEncryptData, key, caller.text("pwszSecureFunction", function), data, size,
                     flags(caller, CARD_BLOCK_PADDING), caller.record<PCARD_ENCRYPTED_DATA>("ppEncryptedData"),
                     caller.record<DWORD>("pcEncryptedData"));
}

ResultCode encryptKeyPair(HostileCaller& caller, const Stage&, CARD_KEY_HANDLE key) {
  return encrypt(caller, key, CSF_IMPORT_KEYPAIR, keyPairRecord());
}

ResultCode encryptLogin(HostileCaller& caller, const Stage&, CARD_KEY_HANDLE key) {
  const CARD_AUTHENTICATE head{CARD_AUTHENTICATE_CURRENT_VERSION, 0, ROLE_USER, 4};
  return encrypt(caller, key, CSF_AUTHENTICATE, sim::join({Input::of(head).bytes(), sim::bytesOf("1234")}));
}

ResultCode encryptPinChange(HostileCaller& caller, const Stage&, CARD_KEY_HANDLE key) {
  const CARD_CHANGE_AUTHENTICATOR head{CARD_CHANGE_AUTHENTICATOR_CURRENT_VERSION,
                                       PIN_CHANGE_FLAG_CHANGEPIN,
                                       ROLE_USER,
                                       4,
                                       ROLE_USER,
                                       4,
                                       sim::Provider::kKeepRetryCount};
  return encrypt(caller, key, CSF_CHANGE_AUTHENTICATOR, sim::join({Input::of(head).bytes(), sim::bytesOf("12345678")}));
}

ResultCode processEncryptedData(HostileCaller& caller, const Stage& stage, CARD_KEY_HANDLE key) {
  const auto [data, size] = caller.input("pbEncryptedData", *encryptedKeyPair(stage.server));
  const auto [out, room] = caller.output("pbOutput", Bytes(kDigestSize));
  return caller.call(
      &CARD_DATA::pfnCardProcessEncryptedData, key, caller.text("pwszSecureFunction", CSF_IMPORT_KEYPAIR),
      caller.record("pEncryptedData", CARD_ENCRYPTED_DATA{data, size}), caller.number("cEncryptedData", 1), out, room,
      caller.record<DWORD>("pdwOutputLen"), flags(caller, CARD_BLOCK_PADDING));
}

Bytes keyDataBlob(sim::ByteView key) {
  const BCRYPT_KEY_DATA_BLOB_HEADER header{BCRYPT_KEY_DATA_BLOB_MAGIC, BCRYPT_KEY_DATA_BLOB_VERSION1,
                                           static_cast<ULONG>(key.size())};
  return sim::join({Input::of(header).bytes(), key});
}

ResultCode importServerKey(HostileCaller& caller, const Stage&) {
  const auto [data, size] = caller.input("pbInput", keyDataBlob(Bytes(16, 1)));
  return caller.call(&CARD_DATA::pfnMDImportSessionKey, caller.text("pwszBlobType", BCRYPT_KEY_DATA_BLOB),
                     caller.text("pwszAlgId", BCRYPT_AES_ALGORITHM), caller.record<CARD_KEY_HANDLE>("phKey"), data,
                     size);
}

ResultCode importCardKey(HostileCaller& caller, const Stage&) {
  static const Bytes wrapped = PublicKey(publicBlob(rsaKey(), AT_KEYEXCHANGE)).encrypt(Bytes(16, 1));
  const auto [data, size] = caller.input("pbInput", keyDataBlob(wrapped));
  return caller.call(&CARD_DATA::pfnCardImportSessionKey, container(caller, kRsaKey.container),
                     caller.address<void>("pPaddingInfo", nullptr, kIgnored),
                     caller.text("pwszBlobType", BCRYPT_KEY_DATA_BLOB), caller.text("pwszAlgId", BCRYPT_AES_ALGORITHM),
                     caller.record<CARD_KEY_HANDLE>("phKey"), data, size, flags(caller, CARD_PADDING_PKCS1));
}

ResultCode getSharedKeyHandle(HostileCaller& caller, const Stage&) {
  const auto [data, size] = caller.input("pbInput", keyDataBlob(sim::factoryAdminKey()));
  return caller.call(&CARD_DATA::pfnCardGetSharedKeyHandle, data, size,
                     caller.record<PBYTE>("ppbOutput", nullptr, kIgnored),
                     caller.record<DWORD>("pcbOutput", 0, kIgnored), caller.record<CARD_KEY_HANDLE>("phKey"));
}

}  // namespace

std::vector<EntryCall> propertyAndSessionKeyCalls() {
  return {
      {"CardGetProperty", getProperty, kAlsoOnServer},
      {"CardSetProperty", setProperty},
      {"CardGetContainerProperty", getContainerProperty},
      {"CardSetContainerProperty", setContainerProperty, kChanges | kMayFail},
      {"CardGetAlgorithmProperty", getAlgorithmProperty, kAlsoOnServer},
      {"CardGetKeyProperty", withKey<getKeyProperty>, kAlsoOnServer},
      {"CardSetKeyProperty", withKey<setKeyProperty>, kAlsoOnServer},

      {"MDImportSessionKey", importServerKey, kServerOnly},
      {"MDEncryptData of a key pair", withKey<encryptKeyPair>, kServerOnly},
      {"MDEncryptData of a login", withKey<encryptLogin>, kServerOnly},
      {"MDEncryptData of a PIN change", withKey<encryptPinChange>, kServerOnly},
      {"CardImportSessionKey", importCardKey, kChanges},
      {"CardGetSharedKeyHandle", getSharedKeyHandle, kChanges | kAlsoOnServer},
      {"CardDestroyKey", withKey<destroyKey>, kAlsoOnServer},
      {"CardProcessEncryptedData", withKey<processEncryptedData>, kChanges},
  };
}

}  // namespace support
