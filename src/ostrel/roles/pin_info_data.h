// What an MD card itself says about the PIN of one role: its access conditions, its counters and its policy.
#pragma once

#include "ostrel/roles/policy_record.h"
#include "ostrel/roles/role_ids.h"

namespace vornik {

// The bits of `fieldsPresent`.
inline constexpr uint32_t kPinFieldRole = 0x001;
inline constexpr uint32_t kPinFieldSecAttr = 0x002;
inline constexpr uint32_t kPinFieldSecAttrCtl = 0x004;
inline constexpr uint32_t kPinFieldCounters = 0x008;
inline constexpr uint32_t kPinFieldDf28 = 0x010;
inline constexpr uint32_t kPinFieldDf2f = 0x020;
inline constexpr uint32_t kPinFieldMaxTries = 0x040;
inline constexpr uint32_t kPinFieldPolicy = 0x080;
inline constexpr uint32_t kPinFieldDf41 = 0x100;

inline constexpr uint16_t kTagPinPolicyBlock = 0xDF3F;

struct PIN_INFO_DATA {
  uint32_t fieldsPresent = 0;
  ROLES role = ROLES_NONE;
  ByteArray<4> secAttr{};  // the access mode and three conditions
  ByteArray<4> secAttr_CTL{};
  ByteArray<4> counters{};  // first the tries left, last the try limit
  uint8_t df28 = 0;         // this, the next and the last are carried without a meaning of ours
  uint8_t df2f = 0;
  uint8_t maxTries = 0;
  PIN_POLICY_BLOCK block;
  uint8_t df41 = 0;

  bool has(uint32_t field) const { return (fieldsPresent & field) != 0; }
  int triesLeft() const { return counters.front(); }
};

// The card's answer as it came. With `isPubCache`, a copy that another process left is good enough: only for counters
// that are shown. Without it the answer is this process's own, since it tells how the PIN travels and what it must be.
Status osr_getPinInfoDataAPDU(TOKEN_CONTEXT& token, ROLES role, bool isPubCache, Buffer& answer);
// kErrNotFound when it names no PIN, CKR_BUFFER_TOO_SMALL for a value that is too long.
Status parsePinInfoData(ByteView answer, PIN_INFO_DATA& data);
Status osr_getPinInfoData(TOKEN_CONTEXT& token, ROLES role, bool isPubCache, PIN_INFO_DATA& data);

// Writes the members named in `fieldsPresent`, of which only the try limit, the policy and DF41 can be written:
// kErrNotSupported or kErrInvalidData for the others, kErrNotSupported on a card with the static profile.
Status osr_setPinInfoData(TOKEN_CONTEXT& token, ROLES role, const PIN_INFO_DATA& data);

// The policy block alone, byte for byte and never from a cache. kErrNotFound when the card has none, kErrNoAnswerData
// for one of another size. It cannot be written on a card with the static profile.
using StoredPolicyBlock = ByteArray<kPolicyBlockSize>;
Status osr_getPinInfoBuf(TOKEN_CONTEXT& token, ROLES role, StoredPolicyBlock& block);
Status osr_setPinInfoDataBuf(TOKEN_CONTEXT& token, ROLES role, const StoredPolicyBlock& block);

// Drops the cached answer, so that the next read goes to the card.
void forgetPinInfoData(TOKEN_CONTEXT& token, ROLES role);

// Whether the role's PIN, and whatever stands for it, may travel only under secure messaging: never on a .NET card, and
// otherwise as the card's condition for the PIN says on the interface that the card has shown, whether or not the card
// runs in full secure messaging. Where the card has not shown it, the stricter of the two conditions holds. The one
// rule for every command that carries a PIN (kSmPinOf), the PIN pad's included.
Status osr_isPinSM(TOKEN_CONTEXT& token, ROLES role, bool& isPinSM);

}  // namespace vornik
