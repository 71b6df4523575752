// CardSetProperty: the properties that this layer keeps or guards. All others are the engine's.

#include "minidriver/login.h"
#include "minidriver/property_call.h"
#include "minidriver/property_entries.h"
#include "ostrel/engine/card_id.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

// One call's arguments on their way through the table. It refers to the token and views the data,
// so it must not outlive the call.
struct Request {
  PkcsToken& token;
  std::wstring_view name;
  DWORD flags;
  ByteView data;
};

Status forward(const Request& request) {
  // Only the pointer is tested: a length of zero behind a valid pointer still reaches the engine.
  TRY(requireParameter(request.data.data() != nullptr));
  return request.token.cardmdEngine->setProperty(request.token, request.name, request.flags, request.data);
}

Status setParentWindow(const Request& request) {
  HWND window = nullptr;
  TRY(requireParameter(request.flags == 0));
  TRY(readValue(request.data, window));
  // A null window is accepted and takes back the earlier one. Any other value must name an
  // existing window.
  if (window && !IsWindow(window)) return kScardUnsupportedFeature;
  request.token.parentWindow = reinterpret_cast<uintptr_t>(window);
  return kOk;
}

Status setPinContextString(const Request& request) {
  TRY(requireParameter(request.flags == 0));
  return request.token.pinContextString.assign(request.data);
}

// The type lends only its size; the bytes go to the engine as they came.
template <class Identifier>
Status setIdentifier(const Request& request) {
  // Arguments are judged before the login, so a malformed request gets a parameter error whether
  // or not an administrator is logged in.
  TRY(requireParameter(request.flags == 0 && request.data.size() == sizeof(Identifier)));
  TRY(requireAdmin(request.token));
  return forward(request);
}

// Nothing is stored: the strength follows from the card and the settings.
Status setPinStrength(const Request& request) {
  DWORD strength = 0;
  TRY(requireParameter(request.flags == ROLE_USER || request.flags == ROLE_ADMIN));
  TRY(readValue(request.data, strength));
  TRY(requireAdmin(request.token));
  return requireParameter(strength == CARD_PIN_STRENGTH_PLAINTEXT || strength == CARD_PIN_STRENGTH_SESSION_PIN);
}

Status cmSetPropertyInner(const Request& request) {
  return TraceScope(kPropertyModule, "CardSetProperty").run([&] {
    PIN_INFO pin{};
    TRY(readValue(request.data, pin));
    // The flags carry the number of a PIN here, not zero as for most properties of the table.
    TRY(requireParameter(osr_roleFromNumber(request.flags) != ROLES_NONE));
    TRY(requireAdmin(request.token));
    // The structure and the cache policy inside it have versions of their own, and both must
    // match. `pin` serves this test alone; the engine gets the caller's bytes.
    if (pin.dwVersion != PIN_INFO_CURRENT_VERSION || pin.PinCachePolicy.dwVersion != PIN_CACHE_POLICY_CURRENT_VERSION) {
      return kErrRevisionMismatch;
    }
    return forward(request);
  });
}

// For a property that the interface lets an administrator set, and these cards do not.
template <DWORD kLowest, DWORD kHighest>
Status refuseToSet(const Request& request) {
  DWORD value = 0;
  TRY(readValue(request.data, value));
  // Clamping changes a value outside the range, so the comparison fails. With FALSE and TRUE as
  // limits, 2 becomes 1 and is an invalid parameter, while 1 passes and ends as an unsupported
  // feature.
  TRY(requireParameter(request.flags == 0 && std::clamp(value, kLowest, kHighest) == value));
  TRY(requireAdmin(request.token));
  return kScardUnsupportedFeature;
}

struct Setter {
  std::wstring_view name;
  Status (*set)(const Request& request);
};

// A row takes its property away from the engine unless the setter calls forward, so a new row must
// do so for a value that the card stores.
constexpr Setter kSetters[] = {
    {CP_PARENT_WINDOW, setParentWindow},
    {CP_PIN_CONTEXT_STRING, setPinContextString},
    {CP_CARD_GUID, setIdentifier<CardId>},
    {CP_CARD_SERIAL_NO, setIdentifier<SerialNumber>},
    {CP_CARD_PIN_STRENGTH_VERIFY, setPinStrength},
    {CP_CARD_PIN_INFO, cmSetPropertyInner},
    {CP_CARD_CACHE_MODE, refuseToSet<CP_CACHE_MODE_GLOBAL_CACHE, CP_CACHE_MODE_NO_CACHE>},
    {CP_SUPPORTS_WIN_X509_ENROLLMENT, refuseToSet<FALSE, TRUE>},
};

Status setProperty(const Request& request) {
  traceValue(request.name, request.data);
  // Comes before the lookup because forward uses the engine without a test. Properties kept only
  // in the token need an engine too.
  TRY(cmRequireEngine(request.token));
  const auto* const setter = findRow(kSetters, request.name, &Setter::name);
  return setter ? setter->set(request) : forward(request);
}

}  // namespace

DWORD WINAPI CardSetProperty(PCARD_DATA card, LPCWSTR wszProperty, PBYTE pbData, DWORD cbDataLen, DWORD dwFlags) {
  const CardCall call(kPropertyModule, card);
  call.wstr("wszProperty", wszProperty).hex("dwFlags", dwFlags);
  return call.run(Refresh::kUnlessServer, [&](PkcsToken& token) {
    Request request = {token, {}, dwFlags, {}};
    TRY(callerText(wszProperty, request.name));
    TRY(callerBytes(pbData, cbDataLen, request.data));
    return setProperty(request);
  });
}

}  // namespace vornik
