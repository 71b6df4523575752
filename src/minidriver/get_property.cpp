// CardGetProperty: the properties that this layer answers or amends. All others are the engine's.

#include "minidriver/container_info.h"
#include "minidriver/login.h"
#include "minidriver/property_call.h"
#include "minidriver/property_entries.h"
#include "pkcs11/token/last_results.h"
#include "pkcs11/token/single_logon.h"
#include "property/property.h"
#include "tool/base/byte_reader.h"
#include "tool/base/table.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

struct Query {
  PkcsToken& token;
  std::wstring_view name;
  DWORD flags;
  PropertyOut out;
};

Status askEngine(const Query& query, PropertyOut out) {
  TRY(cmRequireEngine(query.token));
  return query.token.cardmdEngine->getProperty(query.token, query.name, query.flags, out.buffer, out.length);
}

Status forward(const Query& query) { return askEngine(query, query.out); }

Status cmCopyOutDword(DWORD value, const Query& query) { return copyOutDword(value, query.out); }
Status cmCopyOutTrue(const Query& query) { return cmCopyOutDword(TRUE, query); }

Status CardGetProperty_CP_CARD_GUID(const Query& query) {
  return TraceScope(kPropertyModule).run([&] { return forward(query); });
}

Status CardGetProperty_CP_CARD_FREE_SPACE(const Query& query) {
  return TraceScope(kPropertyModule).run([&] { return forward(query); });
}

Status CardGetProperty_CP_CARD_PIN_STRENGTH(const Query& query) {
  return TraceScope(kPropertyModule).run([&] {
    TRY(requireParameter(osr_roleFromNumber(query.flags) != ROLES_NONE));
    return forward(query);
  });
}

Status CardGetProperty_CP_CARD_LIST_PINS(const Query& query) {
  return TraceScope(kPropertyModule).run([&] {
    const uint32_t last = query.token.cardmdEngine ? cmGetNumRoles(query.token) : ROLE_ADMIN;
    PIN_SET pins = PIN_SET_NONE;
    for (PIN_ID id = ROLE_EVERYONE; id <= last; ++id) pins |= CREATE_PIN_SET(id);
    return cmCopyOutDword(pins, query);
  });
}

Status getParentWindow(const Query& query) {
  const uintptr_t window = query.token.parentWindow;
  return cmCopyOut(window == kNoParentWindow ? 0 : window, query.out);
}

Status getPinContextString(const Query& query) { return osr_md_copyOut(query.token.pinContextString, query.out); }

Status getCacheMode(const Query& query) { return cmCopyOutDword(CP_CACHE_MODE_GLOBAL_CACHE, query); }

Status getCapabilities(const Query& query) {
  TRY(cmRequireEngine(query.token));
  constexpr CARD_CAPABILITIES kCapabilities = {
      .dwVersion = CARD_CAPABILITIES_CURRENT_VERSION, .fCertificateCompression = FALSE, .fKeyGen = TRUE};
  return cmCopyOut(kCapabilities, query.out);
}

Status getKeySizes(const Query& query) {
  TRY(cmRequireEngine(query.token));
  CARD_KEY_SIZES sizes{};
  sizes.dwVersion = CARD_KEY_SIZES_CURRENT_VERSION;
  TRY(cmQueryKeySizes(query.token, query.flags, sizes));
  return cmCopyOut(sizes, query.out);
}

bool isAuthenticated(PkcsToken& token, PIN_ID id) {
  if (id == ROLE_USER) return cmUserAuthenticated(token);
  if (id == ROLE_ADMIN) return cmAdminAuthenticated(token);
  LoginState state = LoginState::kLoggedOut;
  return token.engine->getLoginStateRole(token, cmPinIdToUserType(id), state) == kOk && state == LoginState::kLoggedIn;
}

Status getAuthenticatedState(const Query& query) {
  TRY(cmRequireEngine(query.token));
  PIN_SET pins = CREATE_PIN_SET(ROLE_EVERYONE);
  for (PIN_ID id = ROLE_USER; id < MAX_PINS; ++id) {
    if (isAuthenticated(query.token, id)) pins |= CREATE_PIN_SET(id);
  }
  return cmCopyOutDword(pins, query);
}

bool isSignedOn(PkcsToken& token, PIN_ID id) { return cmIsSSOWithoutService(token, id) && cmIsRoleLoggedIn(token, id); }

bool isSingleLogonUser(PkcsToken& token, PIN_ID id) {
  return id == ROLE_USER && isSingleLogonOn() && cmUserAuthenticated(token);
}

// Windows asks for no PIN of the empty type. That is how single logon spares applications the question, and why the
// logon itself must not see it.
void applySingleLogon(PkcsToken& token, PIN_ID id, SECRET_TYPE& type) {
  if (isLogonProcess()) {
    if (type != EmptyPinType || !cmIsSSOWithoutService(token, id)) return;
    kTrace.message("UBS fallback in regular mode");
    type = AlphaNumericPinType;
  } else if (type == AlphaNumericPinType || type == ExternalPinType) {
    if (!isSingleLogonUser(token, id) && !isSignedOn(token, id)) return;
    kTrace.message("SSO or SingleLogon activated -> Change PIN type to No PIN if already authenticated");
    type = EmptyPinType;
  }
}

template <class PinRecord>
Status describePin(const Query& query, PinRecord& pin) {
  size_t length = 0;
  TRY(askEngine(query, {mutableBytesOf(pin), length}));
  applySingleLogon(query.token, query.flags, pin.PinType);
  return kOk;
}

Status CardGetProperty_CP_CARD_PIN_INFO(const Query& query) {
  const TraceScope trace(kPropertyModule);
  trace.hex("dwFlags", query.flags);
  return trace.run([&] {
    TRY(requireParameter(query.out.buffer.data() != nullptr));
    const uint32_t callerVersion = ByteReader(query.out.buffer).u32le();
    if (cmIsCmckProcess() && callerVersion != PIN_INFO_CURRENT_VERSION) return kErrRevisionMismatch;

    dwLastPinInfoId = query.flags;
    PIN_INFO pin{};
    TRY(describePin(query, pin));
    return cmCopyOut(pin, query.out);
  });
}

Status CardGetProperty_CP_CARD_PIN_INFO_EX(const Query& query) {
  const TraceScope trace(kPropertyModule);
  trace.hex("dwFlags", query.flags);
  return trace.run([&] {
    PIN_INFO_EX pin{};
    TRY(describePin(query, pin));
    if (pin.PinType == EmptyPinType && toolIsProcess("logonui") && isSignedOn(query.token, query.flags) &&
        vkPropGetIntValue(kPropEnableLogonSSO) == 0) {
      trace.message("SSO disabled for winlogon");
      pin.PinType = AlphaNumericPinType;
    }
    return cmCopyOut(pin, query.out);
  });
}

enum class Flags { kNone, kAny };

struct Getter {
  std::wstring_view name;
  Flags flags;
  Status (*get)(const Query& query);
};

constexpr Getter kGetters[] = {
    {CP_CARD_GUID, Flags::kNone, CardGetProperty_CP_CARD_GUID},
    {CP_CARD_SERIAL_NO, Flags::kNone, forward},
    {CP_CARD_READ_ONLY, Flags::kNone, forward},
    {CP_CARD_FREE_SPACE, Flags::kNone, CardGetProperty_CP_CARD_FREE_SPACE},
    {CP_CARD_CAPABILITIES, Flags::kNone, getCapabilities},
    {CP_CARD_CACHE_MODE, Flags::kNone, getCacheMode},
    {CP_SUPPORTS_WIN_X509_ENROLLMENT, Flags::kNone, cmCopyOutTrue},
    {CP_CARD_KEYSIZES, Flags::kAny, getKeySizes},
    {CP_PARENT_WINDOW, Flags::kAny, getParentWindow},
    {CP_PIN_CONTEXT_STRING, Flags::kAny, getPinContextString},
    {CP_CARD_LIST_PINS, Flags::kNone, CardGetProperty_CP_CARD_LIST_PINS},
    {CP_CARD_AUTHENTICATED_STATE, Flags::kNone, getAuthenticatedState},
    {CP_CARD_PIN_INFO, Flags::kAny, CardGetProperty_CP_CARD_PIN_INFO},
    {CP_CARD_PIN_INFO_EX, Flags::kAny, CardGetProperty_CP_CARD_PIN_INFO_EX},
    {CP_CARD_PIN_STRENGTH_VERIFY, Flags::kAny, CardGetProperty_CP_CARD_PIN_STRENGTH},
    {CP_CARD_PIN_STRENGTH_CHANGE, Flags::kAny, CardGetProperty_CP_CARD_PIN_STRENGTH},
    {CP_CARD_PIN_STRENGTH_UNBLOCK, Flags::kAny, CardGetProperty_CP_CARD_PIN_STRENGTH},
};

Status getProperty(const Query& query) {
  const auto* const getter = findRow(kGetters, query.name, &Getter::name);
  if (!getter) return forward(query);
  TRY(requireParameter(getter->flags == Flags::kAny || query.flags == 0));
  return getter->get(query);
}

}  // namespace

DWORD WINAPI CardGetProperty(PCARD_DATA card, LPCWSTR wszProperty, PBYTE pbData, DWORD cbData, PDWORD pdwDataLen,
                             DWORD dwFlags) {
  const CardCall call(kPropertyModule, card);
  call.wstr("wszProperty", wszProperty).dec("cbData", cbData).hex("dwFlags", dwFlags);
  return call.run(Refresh::kUnlessServer, [&](PkcsToken& token) {
    call.handle("card->hScard", card->hScard).handle("card->hSCardCtx", card->hSCardCtx);
    call.handle("card->pbAtr", card->pbAtr).handle("card->pvVendorSpecific", card->pvVendorSpecific);
    std::wstring_view name;
    TRY(callerText(wszProperty, name));
    return cmGetValue(name, {pbData, cbData, pdwDataLen}, [&](PropertyOut out) {
      return getProperty({token, name, dwFlags, out});
    });
  });
}

}  // namespace vornik
