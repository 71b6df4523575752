// CardGetContainerProperty and CardSetContainerProperty.

#include "minidriver/container_info.h"
#include "minidriver/login.h"
#include "minidriver/property_call.h"
#include "minidriver/property_entries.h"

namespace vornik {
namespace {

Status asContainerStatus(Status rv) { return cmMapError(rv) == kScardFileNotFound ? kScardNoKeyContainer : rv; }

// The size comes first, since the key blobs are the caller's to free only once it holds the record.
Status getContainerInfo(PkcsToken& token, uint8_t index, PropertyOut out) {
  CONTAINER_INFO info{};
  info.dwVersion = CONTAINER_INFO_CURRENT_VERSION;
  if (out.buffer.size() >= sizeof(info)) TRY(cmGetContainerKeys(token, index, info));
  return cmCopyOut(info, out);
}

}  // namespace

DWORD WINAPI CardGetContainerProperty(PCARD_DATA card, BYTE bContainerIndex, LPCWSTR wszProperty, PBYTE pbData,
                                      DWORD cbData, PDWORD pdwDataLen, DWORD dwFlags) {
  const CardCall call(kPropertyModule, card);
  call.dec("bContainerIndex", bContainerIndex).wstr("wszProperty", wszProperty);
  call.dec("cbData", cbData).hex("dwFlags", dwFlags);
  return call.run(Refresh::kUnlessServer, [&](PkcsToken& token) {
    std::wstring_view name;
    TRY(requireParameter(dwFlags == 0 && pbData));
    TRY(callerText(wszProperty, name));
    TRY(cmRequireEngine(token));
    return asContainerStatus(cmGetValue(name, {pbData, cbData, pdwDataLen}, [&](PropertyOut out) {
      if (name == CCP_CONTAINER_INFO) return getContainerInfo(token, bContainerIndex, out);
      return token.cardmdEngine->getContainerProperty(token, bContainerIndex, name, out.buffer, out.length);
    }));
  });
}

DWORD WINAPI CardSetContainerProperty(PCARD_DATA card, BYTE bContainerIndex, LPCWSTR wszProperty, PBYTE pbData,
                                      DWORD cbDataLen, DWORD dwFlags) {
  const CardCall call(kPropertyModule, card);
  call.dec("bContainerIndex", bContainerIndex).wstr("wszProperty", wszProperty).hex("dwFlags", dwFlags);
  return call.run(Refresh::kUnlessServer, [&](PkcsToken& token) {
    std::wstring_view name;
    ByteView data;
    TRY(requireParameter(dwFlags == 0));
    TRY(callerText(wszProperty, name));
    TRY(callerBytes(pbData, cbDataLen, data));
    traceValue(name, data);
    TRY(cmRequireEngine(token));
    TRY(requireUserOrAdmin(token));
    return asContainerStatus(token.cardmdEngine->setContainerProperty(token, bContainerIndex, name, data));
  });
}

}  // namespace vornik
