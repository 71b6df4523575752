#include "tests/scenarios/faults/entry_calls.h"
#include "tests/scenarios/faults/errands.h"
#include "tests/support/keys.h"

namespace support {
namespace {

using enum EntryCall::Trait;
using enum HostileCaller::Use;
using sim::Bytes;
using sim::ResultCode;

const sim::EcKey& peerKey() {
  static const sim::EcKey key = sim::EcKey::generate(kCurveBits);
  return key;
}

BYTE freshAgreement(const Stage& stage) {
  if (stage.provider.data().pfnCardConstructDHAgreement == nullptr) return 1;
  return agree(stage.provider, kAgreementKey.container, peerKey()).value;
}

ResultCode generateKey(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardCreateContainer, container(caller, kFreeContainer),
                     flags(caller, CARD_CREATE_CONTAINER_KEY_GEN), caller.number("dwKeySpec", AT_SIGNATURE),
                     caller.number("dwKeySize", kRsaBits), caller.address<BYTE>("pbKeyData", nullptr, kIgnored));
}

template <DWORD kSpec>
ResultCode importKey(HostileCaller& caller, const Stage&) {
  static const Bytes blob = isRsaSpec(kSpec) ? privateBlob(rsaKey(), kSpec) : privateBlob(peerKey(), kSpec);
  return caller.call(&CARD_DATA::pfnCardCreateContainerEx, container(caller, kFreeContainer),
                     flags(caller, CARD_CREATE_CONTAINER_KEY_IMPORT), caller.number("dwKeySpec", kSpec),
                     caller.number("dwKeySize", 0), caller.blob("pbKeyData", blob), caller.number("PinId", ROLE_USER));
}

ResultCode deleteContainer(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardDeleteContainer, container(caller, kRsaKey.container), flags(caller));
}

ResultCode getContainerInfo(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardGetContainerInfo, container(caller, kRsaKey.container), flags(caller),
                     versioned<CONTAINER_INFO>(caller));
}

ResultCode queryKeySizes(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardQueryKeySizes, caller.number("dwKeySpec", AT_SIGNATURE), flags(caller),
                     versioned<CARD_KEY_SIZES>(caller));
}

template <sim::KeySlot kKey>
ResultCode signData(HostileCaller& caller, const Stage&) {
  constexpr auto kUse = isRsaSpec(kKey.keySpec) ? kRequired : kIgnored;
  const auto [data, size] = caller.output("pbData", Bytes(kDigestSize, 1));
  const BCRYPT_PSS_PADDING_INFO padding{caller.text("pszAlgId", BCRYPT_SHA256_ALGORITHM, kUse),
                                        caller.number("cbSalt", kDigestSize)};
  const CARD_SIGNING_INFO info{.dwVersion = caller.number("dwVersion", CARD_SIGNING_INFO_CURRENT_VERSION),
                               .bContainerIndex = container(caller, kKey.container),
                               .dwKeySpec = caller.number("dwKeySpec", kKey.keySpec),
                               .dwSigningFlags = flags(caller, CARD_PADDING_INFO_PRESENT),
                               .aiHashAlg = caller.number("aiHashAlg", 0),
                               .pbData = data,
                               .cbData = size,
                               .pPaddingInfo = caller.record("pPaddingInfo", padding, kUse),
                               .dwPaddingType = caller.number("dwPaddingType", CARD_PADDING_PSS)};
  return caller.call(&CARD_DATA::pfnCardSignData, caller.record("pInfo", info));
}

template <DWORD kPadding>
ResultCode decrypt(HostileCaller& caller, const Stage&) {
  constexpr bool kIsOaep = kPadding == CARD_PADDING_OAEP;
  static const Bytes block = PublicKey(publicBlob(rsaKey(), AT_KEYEXCHANGE)).encrypt(Bytes(kDigestSize), kPadding);
  const auto [data, size] = caller.output("pbData", sim::reversed(block));
  const BCRYPT_OAEP_PADDING_INFO padding{
      caller.text("pszAlgId", BCRYPT_SHA256_ALGORITHM, kIsOaep ? kOptional : kIgnored),
      caller.address<BYTE>("pbLabel", nullptr, kIgnored), caller.number("cbLabel", 0)};
  const CARD_RSA_DECRYPT_INFO info{caller.number("dwVersion", CARD_RSA_KEY_DECRYPT_INFO_CURRENT_VERSION),
                                   container(caller, kRsaKey.container),
                                   caller.number("dwKeySpec", AT_KEYEXCHANGE),
                                   data,
                                   size,
                                   caller.record("pPaddingInfo", padding, kIsOaep ? kOptional : kIgnored),
                                   caller.number("dwPaddingType", kPadding)};
  return caller.call(&CARD_DATA::pfnCardRSADecrypt, caller.record("pInfo", info));
}

ResultCode constructAgreement(HostileCaller& caller, const Stage&) {
  const auto [key, size] = caller.input("pbPublicKey", publicBlob(peerKey(), AT_ECDHE_P256));
  const CARD_DH_AGREEMENT_INFO info{caller.number("dwVersion", CARD_DH_AGREEMENT_INFO_VERSION),
                                    container(caller, kAgreementKey.container),
                                    flags(caller),
                                    size,
                                    key,
                                    caller.address<BYTE>("pbReserved", nullptr, kIgnored),
                                    caller.number("cbReserved", 0)};
  return caller.call(&CARD_DATA::pfnCardConstructDHAgreement, caller.record("pAgreementInfo", info));
}

ResultCode deriveAgreedKey(HostileCaller& caller, const Stage& stage) {
  const auto [name, nameSize] = caller.input("the hash's name", kdfHash(BCRYPT_SHA256_ALGORITHM).value);
  const auto [key, keySize] = caller.input("the HMAC key", "key");
  const std::array<BCryptBuffer, 2> buffers = {
      {{nameSize, KDF_HASH_ALGORITHM, name}, {keySize, caller.number("BufferType", KDF_HMAC_KEY), key}}};
  const BCryptBufferDesc list{caller.number("ulVersion", BCRYPTBUFFER_VERSION),
                              caller.number("cBuffers", buffers.size()),
                              reinterpret_cast<BCryptBuffer*>(caller.record("pBuffers", buffers))};
  const BYTE agreement = freshAgreement(stage);
  const CARD_DERIVE_KEY info{
      caller.number("dwVersion", CARD_DERIVE_KEY_VERSION), flags(caller), caller.text("pwszKDF", BCRYPT_KDF_HMAC),
      caller.number<BYTE>("bSecretAgreementIndex", agreement), caller.record("pParameterList", list)};
  const ResultCode status = caller.call(&CARD_DATA::pfnCardDeriveKey, caller.record("pAgreementInfo", info));
  stage.server.data().pfnCardDestroyDHAgreement(&stage.provider.data(), agreement, 0);
  return status;
}

ResultCode destroyAgreement(HostileCaller& caller, const Stage& stage) {
  return caller.call(&CARD_DATA::pfnCardDestroyDHAgreement,
                     caller.number<BYTE>("bSecretAgreementIndex", freshAgreement(stage)), flags(caller));
}

}  // namespace

std::vector<EntryCall> keyCalls() {
  return {
      {"CardCreateContainer", generateKey, kChanges},
      {"CardCreateContainerEx of an RSA key", importKey<AT_SIGNATURE>, kChanges},
      {"CardCreateContainerEx of an EC key", importKey<AT_ECDSA_P256>, kChanges | kMdOnly},
      {"CardDeleteContainer", deleteContainer, kChanges},
      {"CardGetContainerInfo", getContainerInfo},
      {"CardQueryKeySizes", queryKeySizes},
      {"CardSignData with an RSA key", signData<kRsaKey>},
      {"CardSignData with an EC key", signData<kAgreementKey>, kMayFail},
      {"CardRSADecrypt", decrypt<CARD_PADDING_PKCS1>},
      {"CardRSADecrypt with OAEP", decrypt<CARD_PADDING_OAEP>, kMdOnly},
      {"CardConstructDHAgreement", constructAgreement, kMdOnly},
      {"CardDeriveKey", deriveAgreedKey, kMdOnly},
      {"CardDestroyDHAgreement", destroyAgreement, kMdOnly},
  };
}

}  // namespace support
