/*
 * Reads credentials straight from the registry, past propGet, so that no override, policy or
 * remembered answer comes between. The same list also enters them in the settings table, where a
 * general get is held to the machine's key by the mode. A value reaches the caller only after its
 * type and size have been checked, and a failure leaves the caller's buffer as it was.
 */
#include "property/credentials.h"

#include "property/definition.h"
#include "property/property_registry.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr char kGroup[] = "Credentials";
// 0x10 | 0x08 | 0x02 = 0x1A. It binds propGet and propSet only, as findCredential does not consult
// the table.
constexpr uint32_t kMode = kPropModeMachineOnly | kPropModeNoApplicationKey | kPropModeNotSettable;

struct Credential {
  const char* name;
  // Empty means that there is no default. A literal is measured up to its first zero byte, so a
  // default that contained one would be cut there.
  std::string_view byDefault = {};
};

constexpr Credential kCredentials[] = {
    {kCredentialIssuerKeyP256},
    {kCredentialIssuerKeyP384},
    {kCredentialIssuerKeyP521},
    {kCredentialHostCertificateP256},
    {kCredentialHostCertificateP384},
    {kCredentialHostCertificateP521},
    {kCredentialHostKeyP256},
    {kCredentialHostKeyP384},
    {kCredentialHostKeyP521},
    {kCredentialHostReference},
    {kCredentialKeyStoreKey},
    {kCredentialSharedKey},
    {kCredentialDefaultAdminKey,
     "\x3F\x8A\x61\xC2\x5E\x9B\x74\xD0\xA2\xC7\xE5\x19\x3B\x6F\x8D\x24\xC1\xA7\xE3\x59\x0B\x8D\x2F\x6E"},
    {kCredentialDefaultPuk, "518274"},
    {kCredentialDefaultPin, "0000"},
    {kCredentialSimulationPin, "5820491736"},
};

// From the machine's key under the current root alone, so that its access list is the only one that guards it. Unlike
// other settings, one that is stored with the wrong type must not quietly give way to its default.
Status findCredential(const char* name, PropValue& value) {
  const Status status =
      propRegReadValue(PropRoot::kCurrent, {PROP_TARGET_LOCAL_MACHINE, kGroup}, name, PROP_TYPE_BINARY, value);
  // A found value ends here, and so does every error but a missing value. Only a setting that is
  // truly absent may fall back on its default.
  if (status != kErrNotFound) return status;
  // This compares the text exactly, letter case included, so callers pass the constants of
  // credentials.h.
  const auto known = std::ranges::find(kCredentials, std::string_view(name), &Credential::name);
  if (known == std::end(kCredentials) || known->byDefault.empty()) return kErrNotFound;
  return value.bytes.assign(asBytes(known->byDefault));
}

}  // namespace

Status readCredential(const char* name, size_t size, Buffer& value) {
  PropValue found;
  const Status status = findCredential(name, found);
  if (status == kErrWrongType) return rejectCredential(name);
  if (status != kOk) {
    kTrace.hex("rv", status).message(PathString::format("The setting %s\\%s is missing", kGroup, name).c_str());
    return status;
  }
  // With `size` 24, a stored value of 16 bytes is rejected. kAnyCredentialSize waives the length
  // check, but an empty value still fails.
  if (found.bytes.empty() || (size != kAnyCredentialSize && found.bytes.size() != size)) return rejectCredential(name);
  value = std::move(found.bytes);
  return kOk;
}

Status rejectCredential(const char* name) {
  kTrace.message(PathString::format("The setting %s\\%s is malformed", kGroup, name).c_str());
  return kErrInvalidData;
}

Status defineCredentials() {
  for (const auto& [name, byDefault] : kCredentials) {
    // Without a default the mode becomes 0x1A | 0x04 = 0x1E, so that propGet reports a missing
    // credential instead of giving empty bytes.
    TRY(propDefine(kGroup, name, byDefault.empty() ? kMode | kPropModeNoDefault : kMode,
                   PropDefault::binary(byDefault)));
  }
  return kOk;
}

}  // namespace vornik
