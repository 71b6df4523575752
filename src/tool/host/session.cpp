#include "tool/host/session.h"

#include "tool/base/once.h"
#include "tool/base/text.h"
#include "tool/base/unique_handle.h"
#include "tool/host/session_api.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"Tool_windows"};
constexpr USHORT kConsoleProtocol = 0;

constinit Lazy<bool> remoteSession;

DWORD queryProtocol(DWORD sessionId, USHORT& protocol) {
  return WTS_QuerySessionInformationA(sessionId, WTSClientProtocolType, mutableBytesOf(protocol));
}

DWORD queryClientName(DWORD sessionId, PathString& name) {
  ByteArray<kMaxPath> value{};
  const DWORD error = WTS_QuerySessionInformationA(sessionId, WTSClientName, value);
  if (error == ERROR_SUCCESS) name = PathString(textBeforeNul(value));
  return error;
}

KernelHandle openThreadToken() {
  HANDLE token = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token)) return KernelHandle(token);
  kTrace.message("MakeUniqueReaderName - OpenThreadToken failed with error Trying to open as self");
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return KernelHandle(token);
  kTrace.message("MakeUniqueReaderName - OpenThreadToken failed with error Trying to open as NON self");
  return {};
}

std::optional<DWORD> queryToken(const KernelHandle& token, TOKEN_INFORMATION_CLASS infoClass) {
  DWORD value = 0;
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), infoClass, &value, sizeof(value), &size)) return {};
  return value;
}

DWORD sessionOf(const KernelHandle& token) {
  if (const std::optional<DWORD> id = queryToken(token, TokenSessionId)) {
    kTrace.dec("sessionId", *id).message("Token Session ID");
    return *id;
  }
  if (DWORD id = 0; ProcessIdToSessionId(GetCurrentProcessId(), &id)) {
    kTrace.dec("sessionId", id).message("Process Session ID");
    return id;
  }
  kTrace.message("ProcessIdToSessionId failed. Using Session ID = WTS_CURRENT_SESSION");
  return WTS_CURRENT_SESSION;
}

enum class Place { kUnknown, kLocal, kRemote };

// Where the session's user sits, and if remote, at which machine.
Place locateCaller(DWORD sessionId, PathString& clientName) {
  USHORT protocol = kConsoleProtocol;
  if (const DWORD error = queryProtocol(sessionId, protocol); error != ERROR_SUCCESS) {
    kTrace.message(error == ERROR_NO_DATA ? "WTSQuerySessionInformation returned a NULL WTSClientProtocolType"
                                          : "WTSQuerySessionInformation for WTSClientProtocolType failed");
    return Place::kUnknown;
  }
  if (protocol == kConsoleProtocol) {
    kTrace.message("The impersonating caller is local to the system. No name change needed");
    return Place::kLocal;
  }
  kTrace.message("The impersonating caller is remote to the system. Changing the name");
  if (queryClientName(sessionId, clientName) == ERROR_SUCCESS) return Place::kRemote;
  kTrace.message("WTSQuerySessionInformation for WTSClientName failed");
  return Place::kUnknown;
}

}  // namespace

bool querySessionIsRemote() {
  if (loadSessionApi().citrix) {
    PathString name;
    return queryClientName(WTS_CURRENT_SESSION, name) == ERROR_SUCCESS && !name.empty();
  }
  USHORT protocol = kConsoleProtocol;
  return queryProtocol(WTS_CURRENT_SESSION, protocol) == ERROR_SUCCESS && protocol != kConsoleProtocol;
}

bool isRemoteSession() { return remoteSession.get(querySessionIsRemote); }

PathString getSessionClientName(uint32_t sessionId) {
  PathString name;
  if (sessionId == 0 || queryClientName(sessionId, name) != ERROR_SUCCESS) return {};
  return PathString(trimTrailingBlanks(name.view()));
}

Status MakeUniqueReaderName(ReaderNameSuffix& suffix) {
  const TraceScope trace(kModule);
  return trace.run([&] {
    const KernelHandle token = openThreadToken();
    if (!token) return CKR_FUNCTION_FAILED;
    const bool impersonating = queryToken(token, TokenImpersonationLevel).has_value();
    if (impersonating) trace.message("Impersonation Detected");

    const DWORD sessionId = sessionOf(token);
    PathString clientName;
    const Place place = locateCaller(sessionId, clientName);
    suffix = {.remote = place == Place::kRemote};
    if (place == Place::kRemote || (place == Place::kUnknown && impersonating)) {
      suffix.text = PathString::format("-0x%.8X-%s", sessionId, clientName.c_str());
    }
    trace.str("extendedName", suffix.text.c_str())
        .dec("bIsImpersonating", impersonating)
        .dec("*bRemote", suffix.remote);
    return kOk;
  });
}

}  // namespace vornik
