#include "tests/scenarios/faults/injection.h"

#include "sim/common/bytes.h"
#include "sim/provider/caller_heap.h"
#include "tests/scenarios/faults/errands.h"
#include "tests/support/keys.h"

namespace support {

sim::Result<CARD_KEY_HANDLE> sharedKey(sim::Provider& provider) {
  CARD_KEY_HANDLE key = 0;
  const sim::ResultCode status =
      provider.call(&CARD_DATA::pfnCardGetSharedKeyHandle, nullptr, 0, nullptr, nullptr, &key);
  return {status, key};
}

sim::Bytes keyPairRecord() {
  static const sim::Input blob = privateBlob(rsaKey(), AT_SIGNATURE);
  const CARD_IMPORT_KEYPAIR head{
      CARD_IMPORT_KEYPAIR_CURRENT_VERSION, kFreeContainer, ROLE_USER, AT_SIGNATURE, kRsaBits, blob.size()};
  return sim::join({sim::Input::of(head).bytes(), blob.bytes()});
}

sim::Result<sim::Bytes> encryptedKeyPair(sim::Provider& server) {
  const auto key = sharedKey(server);
  if (!key.ok()) return {key.status};
  sim::Input record = keyPairRecord();
  CARD_ENCRYPTED_DATA* blocks = nullptr;
  DWORD count = 0;
  sim::Result<sim::Bytes> result{server.call(&CARD_DATA::pfnMDEncryptData, key.value, CSF_IMPORT_KEYPAIR, record.data(),
                                             record.size(), CARD_BLOCK_PADDING, &blocks, &count)};
  if (result.ok()) {
    result.value = sim::caller_heap::take(blocks->pbEncryptedData, blocks->cbEncryptedData);
    sim::caller_heap::release(blocks);
  }
  server.call(&CARD_DATA::pfnCardDestroyKey, key.value);
  return result;
}

sim::ResultCode injectKeyPair(sim::Provider& provider, sim::Input encrypted) {
  const auto key = sharedKey(provider);
  if (!key.ok()) return key.status;
  CARD_ENCRYPTED_DATA block{encrypted.data(), encrypted.size()};
  DWORD length = 0;
  const sim::ResultCode status = provider.call(&CARD_DATA::pfnCardProcessEncryptedData, key.value, CSF_IMPORT_KEYPAIR,
                                               &block, 1, nullptr, 0, &length, CARD_BLOCK_PADDING);
  provider.call(&CARD_DATA::pfnCardDestroyKey, key.value);
  return status;
}

}  // namespace support
