#include "minidriver/container_entries.h"

#include "minidriver/caller.h"
#include "minidriver/card_call.h"
#include "minidriver/container_info.h"
#include "minidriver/key_creation.h"
#include "minidriver/key_kinds.h"
#include "minidriver/key_trace.h"
#include "minidriver/object_lookup.h"

namespace vornik {

DWORD WINAPI CardCreateContainer(PCARD_DATA card, BYTE bContainerIndex, DWORD dwFlags, DWORD dwKeySpec, DWORD dwKeySize,
                                 PBYTE pbKeyData) {
  return CardCreateContainerEx(card, bContainerIndex, dwFlags, dwKeySpec, dwKeySize, pbKeyData, ROLE_USER);
}

DWORD WINAPI CardCreateContainerEx(PCARD_DATA card, BYTE bContainerIndex, DWORD dwFlags, DWORD dwKeySpec,
                                   DWORD dwKeySize, PBYTE pbKeyData, PIN_ID pinId) {
  const CardCall call(kRsaModule, card);
  call.handle("pbKeyData", pbKeyData).dec("bContainerIndex", bContainerIndex).dec("dwKeySpec", dwKeySpec);
  call.hex("dwFlags", dwFlags).dec("dwKeySize", dwKeySize).dec("PinId", pinId);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    const bool import = dwFlags == CARD_CREATE_CONTAINER_KEY_IMPORT;
    TRY(requireParameter(import || dwFlags == CARD_CREATE_CONTAINER_KEY_GEN));
    TRY(requireParameter(dwKeySpec <= AT_ECDHE_P521 && pinId >= ROLE_USER && pinId < MAX_PINS));

    const ContainerRequest request{bContainerIndex, import, dwKeySpec, dwKeySize, pbKeyData, pinId};
    const Status rv =
        cmIsEccKeySpec(dwKeySpec) ? cmCreateContainerEcc(token, request) : cmCreateContainerRsa(token, request);
    // The card has no such key for that role.
    return rv == CKR_TEMPLATE_INCONSISTENT && pinId != ROLE_USER ? kScardInvalidParameter : rv;
  });
}

DWORD WINAPI CardDeleteContainer(PCARD_DATA card, BYTE bContainerIndex, DWORD dwReserved) {
  const CardCall call(kRsaModule, card);
  call.dec("bContainerIndex", bContainerIndex);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    TRY(requireParameter(dwReserved == 0));
    TRY(cmDeleteContainerKey(token, bContainerIndex, false));
    return cmDeleteContainerKey(token, bContainerIndex, true);
  });
}

DWORD WINAPI CardGetContainerInfo(PCARD_DATA card, BYTE bContainerIndex, DWORD dwFlags,
                                  PCONTAINER_INFO pContainerInfo) {
  const CardCall call(kRsaModule, card);
  call.dec("bContainerIndex", bContainerIndex).hex("dwFlags", dwFlags);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    TRY(requireParameter(dwFlags == 0));
    TRY(requireWritable(pContainerInfo));
    if (pContainerInfo->dwVersion > CONTAINER_INFO_CURRENT_VERSION) return kErrRevisionMismatch;
    TRY(cmGetContainerKeys(token, bContainerIndex, *pContainerInfo));
    call.dec("pContainerInfo->cbSigPublicKey", pContainerInfo->cbSigPublicKey);
    call.dec("pContainerInfo->cbKeyExPublicKey", pContainerInfo->cbKeyExPublicKey);
    return kOk;
  });
}

DWORD WINAPI CardQueryKeySizes(PCARD_DATA card, DWORD dwKeySpec, DWORD dwFlags, PCARD_KEY_SIZES pKeySizes) {
  const CardCall call(kRsaModule, card);
  call.dec("dwKeySpec", dwKeySpec).hex("dwFlags", dwFlags);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    TRY(requireParameter(dwFlags == 0));
    TRY(requireWritable(pKeySizes));
    if (pKeySizes->dwVersion > CARD_KEY_SIZES_CURRENT_VERSION) return kErrRevisionMismatch;
    TRY(cmQueryKeySizes(token, dwKeySpec, *pKeySizes));
    call.dec("dwMinimumBitlen", pKeySizes->dwMinimumBitlen).dec("dwDefaultBitlen", pKeySizes->dwDefaultBitlen);
    call.dec("dwMaximumBitlen", pKeySizes->dwMaximumBitlen).dec("dwIncrementalBitlen", pKeySizes->dwIncrementalBitlen);
    return kOk;
  });
}

}  // namespace vornik
