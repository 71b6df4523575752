#include "ostrel/roles/single_sign_on.h"

#include "ostrel/roles/role_trace.h"
#include "ostrel/table/property_names.h"
#include "tool/host/installation.h"

namespace vornik {
namespace {

constexpr size_t kSingleSignOnOffset = 9;

bool readSingleSignOnFlag(TOKEN_CONTEXT& token, PinId pinId) {
  size_t length = 0;
  Buffer policy;
  return token.cardmdEngine->getProperty(token, CP_CARD_PIN_POLICY, pinId, {}, length) == kOk &&
         policy.allocate(length) == kOk &&
         token.cardmdEngine->getProperty(token, CP_CARD_PIN_POLICY, pinId, policy, length) == kOk &&
         policy.size() > kSingleSignOnOffset && policy[kSingleSignOnOffset] != 0;
}

}  // namespace

bool IsSSO(TOKEN_CONTEXT& token, PinId pinId) {
  const TraceScope trace(kRolesModule);
  trace.dec("pinID", pinId);
  return trace.run([&] {
    const bool isSSO = readSingleSignOnFlag(token, pinId);
    trace.flag("bSSO", isSSO);
    return isSSO;
  });
}

bool cmIsSSOWithoutService(TOKEN_CONTEXT& token, PinId pinId) { return !isZQVSrvInstalled() && IsSSO(token, pinId); }

}  // namespace vornik
