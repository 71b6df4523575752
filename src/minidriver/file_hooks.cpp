#include "minidriver/file_hooks.h"

#include "minidriver/card_files.h"
#include "minidriver/certificate_hook.h"
#include "minidriver/refresh.h"
#include "pkcs11/token/token_service.h"
#include "tool/base/text.h"

namespace vornik {
namespace {

bool cmNameEquals(std::string_view a, std::string_view b) { return equalIgnoringCase(a, b); }

bool cmIsCardcfFile(std::string_view file) { return cmNameEquals(file, kCardCfName); }

// The file is the card's marker, so the caches must go on under what was written.
Status cmWriteCardcf(PkcsToken& token, std::string_view /*file*/, ByteView data) {
  CardMarker marker{};
  TRY(copyBytes(data, marker));
  const Status rv = cmWriteFile(token, kRootDir, kCardCfName, data);
  if (rv == kOk) return cmUpdateTransactionEx(token, false, &marker);

  // The card may have taken it all the same, so the next call of any process has to ask the card.
  ignoreStatus(setCachedMarker(token, nullptr));
  token.markerLocalValid = false;
  return rv;
}

constexpr CM_FILE_HOOK kHooks[] = {
    {kRootDir, cmIsCardcfFile, cmWriteCardcf, nullptr},
    {kMscpDir, cmIsCertFile, writeCert, removeCert},
};

}  // namespace

const CM_FILE_HOOK* cmFindFileHook(std::string_view dir, std::string_view file) {
  for (const CM_FILE_HOOK& hook : kHooks) {
    if (cmNameEquals(hook.dir, dir) && hook.match(file)) return &hook;
  }
  return nullptr;
}

}  // namespace vornik
