/*
 * Finds a setting's value in the registry, where each group may exist under a current and a legacy
 * root. propRegRead searches both roots for one target, while propRegReadValue looks in a single
 * group under a single root. Both open keys through propRegOpenKey, which shares them by way of
 * the entry call's memo when one is open. readValue then picks the reader for the type, and each
 * reader changes its output only on success.
 */
#include "property/property_registry.h"

#include <windows.h>

#include "property/call_memo.h"
#include "tool/base/text.h"

namespace vornik {
namespace {

struct RootPair {
  const char* current;
  const char* legacy;
};

// Each root ends in a backslash, because propRegOpenKey appends the group's name directly.
constexpr RootPair kPolicyRoots{R"(SOFTWARE\POLICIES\TRALMOR\AUTHENTICATION\ZQV\)",
                                R"(SOFTWARE\POLICIES\HESTROW\VORNIK\MIDDLEWARE\)"};
constexpr RootPair kPlainRoots{R"(SOFTWARE\TRALMOR\AUTHENTICATION\ZQV\)", R"(SOFTWARE\HESTROW\VORNIK\MIDDLEWARE\)"};

// Also stores the error as the thread's last error, for remembered errors as much as for new ones.
Status check(LSTATUS error) { return setLastWin32Error(static_cast<uint32_t>(error)); }

const char* propRegRoot(PropRoot root, PROP_TARGET target) {
  const bool policy = target == PROP_TARGET_POLICIES_CURRENT_USER || target == PROP_TARGET_POLICIES_LOCAL_MACHINE;
  const RootPair& roots = policy ? kPolicyRoots : kPlainRoots;
  return root == PropRoot::kCurrent ? roots.current : roots.legacy;
}

HKEY hiveOf(PROP_TARGET target) {
  const bool user = target == PROP_TARGET_CURRENT_USER || target == PROP_TARGET_POLICIES_CURRENT_USER;
  return user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// A key, or why it did not open. It holds the key itself only when the call's memo does not.
struct OpenedKey {
  // Borrowed, either from `owned` or from the memo, so it must not be closed through this member.
  HKEY key = nullptr;
  Status status = kErrNotFound;
  RegistryKey owned;
};

// How the memo knows a key: its hive and its path.
PathString keyNameOf(HKEY hive, const PathString& path) {
  // The same path can exist in both hives. Without the prefix, the user's key and the machine's
  // would share one place in the memo.
  return PathString(hive == HKEY_CURRENT_USER ? "U:" : "M:").append(path.view());
}

OpenedKey propRegOpenKey(PropRoot root, const PropLocation& location, std::string_view subkey = {}) {
  PathString path(propRegRoot(root, location.target));
  path.append(location.group);
  if (!subkey.empty()) path.append("\\").append(subkey);
  const HKEY hive = hiveOf(location.target);
  CallMemo* const memo = propCallMemo();
  const PathString name = keyNameOf(hive, path);
  if (const SettingsKey* const known = memo ? htFind(memo->keys, name.view()) : nullptr) {
    // A key that failed to open is remembered too, and its error is reported again without asking
    // the registry.
    return {known->key.get(), check(known->error), {}};
  }

  SettingsKey opened;
  opened.error = regOpen(hive, path.c_str(), opened.key);
  // The handle is copied out before `opened` is moved, since afterwards `opened` no longer holds
  // it.
  OpenedKey result{opened.key.get(), check(opened.error), {}};
  // Only an answer of the registry's is kept, and a lack of memory may pass. The place is made first, so that a lack
  // of memory there leaves the key with the caller.
  if (!memo || result.status == kErrNoMemory || htInsert(memo->keys, name.view(), {}) != kOk) {
    // Ownership goes to the caller here, and the key closes with the returned object.
    return {result.key, result.status, std::move(opened.key)};
  }
  *htFind(memo->keys, name.view()) = std::move(opened);
  return result;
}

Status readInt(HKEY key, const char* name, int32_t& value) {
  int32_t number = 0;
  DWORD type = REG_NONE;
  DWORD size = sizeof(number);
  const LSTATUS error = RegQueryValueExA(key, name, nullptr, &type, mutableBytesOf(number).data(), &size);
  // A value of more than four bytes gives ERROR_MORE_DATA. It is let through so that the next line
  // reports it as kErrWrongType, and not as a failure of the registry.
  if (error != ERROR_MORE_DATA) TRY(check(error));
  if (type != REG_DWORD || size != sizeof(number)) return kErrWrongType;
  value = number;
  return kOk;
}

// The stored bytes of a REG_BINARY value, or of one of `otherType`.
Status readBytes(HKEY key, const char* name, DWORD otherType, Buffer& value) {
  std::array<wchar_t, PROP_STRING_MAX> wideName{};
  if (toolUtf8ToWide(wideName, withTerminator(name)) == 0) return kErrInvalidArgument;
  DWORD type = REG_NONE;
  DWORD size = 0;
  // The first query gives only the type and the size, so that a wrong type is refused before
  // anything is allocated.
  TRY(check(RegQueryValueExW(key, wideName.data(), nullptr, &type, nullptr, &size)));
  if (type != REG_BINARY && type != otherType) return kErrWrongType;

  Buffer bytes;
  TRY(bytes.allocate(size));
  TRY(check(RegQueryValueExW(key, wideName.data(), nullptr, nullptr, bytes.data(), &size)));
  // The value may have shrunk between the two queries. If it grew, the second one fails and its
  // error is returned.
  bytes.truncate(size);
  value = std::move(bytes);
  return kOk;
}

Status readText(HKEY key, const char* name, PropString& value) {
  Buffer stored;
  TRY(readBytes(key, name, REG_SZ, stored));
  // An odd last byte is dropped by the division.
  const std::wstring_view units(reinterpret_cast<const wchar_t*>(stored.data()), stored.size() / sizeof(wchar_t));
  // The registry does not guarantee a terminator, so the text ends at the first zero unit or at
  // the end of the data. "abc" stored with its terminator is 8 bytes or 4 units, of which 3 units
  // or 6 bytes are converted.
  const ByteView wide = stored.view().first(units.substr(0, units.find(L'\0')).size() * sizeof(wchar_t));

  ByteArray<PROP_STRING_MAX - 1> text{};
  const size_t length = convertText(TextConversion::kUtf16ToUtf8, text, wide);
  // A length of 0 is a failure only when there was something to convert, as an empty text is a
  // valid value.
  if (length == 0 && !wide.empty()) return kErrBufferTooSmall;
  value = PropString(asText(text).substr(0, length));
  return kOk;
}

Status readValue(const OpenedKey& opened, const char* name, PROP_TYPE type, PropValue& value) {
  // Stops here when the key did not open, so the readers never query a null key.
  TRY(opened.status);
  switch (type) {
    case PROP_TYPE_INT: return readInt(opened.key, name, value.number);
    case PROP_TYPE_STR: return readText(opened.key, name, value.text);
    case PROP_TYPE_BINARY: return readBytes(opened.key, name, REG_BINARY, value.bytes);
  }
  return kErrWrongType;
}

}  // namespace

Status propRegRead(const PropLocation& location, const char* name, PROP_TYPE type, PropValue& value) {
  // Most of a get's time goes to keys that are missing, and a group that is missing has no subkey to look for.
  const OpenedKey current = propRegOpenKey(PropRoot::kCurrent, location);
  const OpenedKey legacy = propRegOpenKey(PropRoot::kLegacy, location);
  for (const PropRoot root : {PropRoot::kCurrent, PropRoot::kLegacy}) {
    const OpenedKey& group = root == PropRoot::kCurrent ? current : legacy;
    // Only a group that is missing rules out its subkey. One that failed to open for another
    // reason does not, and its subkey is still tried.
    if (!location.withApplicationKey || group.status == kErrNotFound) continue;
    // The temporary key lives until the end of this statement, so a handle that it owns stays open
    // during the read.
    const Status status = readValue(propRegOpenKey(root, location, hostExecutableName()), name, type, value);
    if (endsSearch(status)) return status;
  }
  // The host's subkeys under both roots have been tried by now, so a legacy value for this program
  // wins over a current one for the whole group.
  const Status status = readValue(current, name, type, value);
  return endsSearch(status) ? status : readValue(legacy, name, type, value);
}

// Ignores `withApplicationKey` and the other root, which is what findCredential needs.
Status propRegReadValue(PropRoot root, const PropLocation& location, const char* name, PROP_TYPE type,
                        PropValue& value) {
  return readValue(propRegOpenKey(root, location), name, type, value);
}

}  // namespace vornik
