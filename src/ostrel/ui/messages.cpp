#include "ostrel/ui/messages.h"

#include "ostrel/roles/pin_info.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

constexpr char kAnyPin[] = "PIN";

struct RoleName {
  ROLES role;
  const char* name;
  const char* onStaticProfile = name;
};

constexpr RoleName kRoleNames[] = {
    {ROLES_PIN_USER, "User PIN"},
    {ROLES_PIN_ADMIN, "Administrator PIN"},
    {ROLES_PIN_3, "Role#3 PIN", "Digital Signature PIN"},
    {ROLES_PIN_4, "Role#4 PIN", "Digital Signature PUK"},
    {ROLES_PIN_5, "Role#5 PIN"},
    {ROLES_PIN_6, "Role#6 PIN"},
    {ROLES_PIN_7, "Role#7 PIN"},
};

struct PurposeName {
  PIN_PURPOSES purpose;
  const char* name;
};

constexpr PurposeName kPurposeNames[] = {
    {kPinPurposeSignature, "Digital Signature PIN"}, {kPinPurposeAuthentication, "Authentication PIN"},
    {kPinPurposeEncryption, "Encryption PIN"},       {kPinPurposeNonRepudiation, "Non-Repudiation PIN"},
    {kPinPurposeAdministrator, "Administrator PIN"}, {kPinPurposePrimary, "Primary Card PIN"},
    {kPinPurposeUnblockOnly, "Unblock User PIN"},
};

const char* nameOfRole(const TOKEN_CONTEXT& token, ROLES role) {
  const RoleName* const row = findRow(kRoleNames, role, &RoleName::role);
  if (!row) return kAnyPin;
  return token.osr.isStaticProfile ? row->onStaticProfile : row->name;
}

const char* nameOfPurpose(PIN_PURPOSES purpose) {
  const PurposeName* const row = findRow(kPurposeNames, purpose, &PurposeName::purpose);
  return row ? row->name : kAnyPin;
}

}  // namespace

Status getMessage(TOKEN_CONTEXT& token, ROLES role, Message& message) {
  ROLE_INFO info;
  TRY(osr_getRoleInfo(token, role, info));
  message = Message::format("Enter the %s.", nameOfPurpose(kPinPurposePrimary));
  return kOk;
}

Status getLockedMessage(TOKEN_CONTEXT& token, ROLES role, Message& message) {
  ROLE_INFO info;
  TRY(osr_getRoleInfo(token, role, info));
  message = Message::format("%s is locked.", nameOfPurpose(info.pin_purpose));
  return kOk;
}

Message getMessageForPinpad(const TOKEN_CONTEXT& token, ROLES role, bool change) {
  return Message::format(change ? "Change the %s via the PIN Pad reader." : "Enter the %s via the PIN Pad reader.",
                         nameOfRole(token, role));
}

Message wrongPinMessage(int retries) {
  return Message::format("You entered an incorrect PIN.\nNumber of retries: %d", retries);
}

}  // namespace vornik
