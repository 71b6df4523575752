// The file in which a Common Criteria card records which of its roles share one secret.
#pragma once

#include <optional>

#include "crypto/digest.h"
#include "pkcs11/token/roles.h"
#include "tool/base/byte_writer.h"

namespace vornik {

// How a role's value comes from what was typed.
enum PinDerivation : uint8_t {
  kDeriveNone = 0,
  kDeriveDefault = 1,     // the factory value
  kDeriveAsTyped = 2,     // not for the administrator
  kDeriveOwnSalt = 3,     // the administrator key, stretched with the record's salt
  kDeriveFixedSalt = 4,   // the administrator key, stretched with the library's
  kDeriveFromSource = 5,  // a digest of the source role's value
};

enum LinkState : uint8_t {
  kLinkFree = 0,
  kLinkValid = 1,
  kLinkOld = 2,  // the previous record, kept during an update
  kLinkUpdating = 3,
  kLinkUpdatingOldPuk = 4,  // a repair must be told the old PUK
  kLinkUpdatingNewPuk = 5,  // a repair must be told the new one
};

struct PIN_LINK_REC {
  PinDerivation sourceDerivation = kDeriveNone;
  PinDerivation targetDerivation = kDeriveNone;
  LinkState state = kLinkFree;
  ROLES sourceRole = ROLES_NONE;
  ROLES targetRole = ROLES_NONE;
  uint16_t iter = 0;
  ByteArray<kPbkdf2SaltSize> salt{};

  // One that has been read from the card and exists has two different roles.
  bool exists() const { return sourceDerivation != kDeriveNone; }
  bool joins(ROLES role) const { return exists() && (sourceRole == role || targetRole == role); }
  bool uses(PinDerivation type) const { return sourceDerivation == type || targetDerivation == type; }
  bool hasDefaultValues() const { return sourceDerivation == kDeriveDefault && targetDerivation == kDeriveDefault; }
  bool isBroken() const { return state >= kLinkUpdating && state <= kLinkUpdatingNewPuk; }
};

inline constexpr uint8_t kLinkFileVersion = 1;
inline constexpr uint8_t kLinkSchema = 1;
inline constexpr size_t kLinkRecordCount = 8;

struct PIN_LINK_CONFIG {
  uint8_t ver = kLinkFileVersion;
  uint8_t schema = kLinkSchema;
  std::array<PIN_LINK_REC, kLinkRecordCount> pinLink{};
};

// CKR_DATA_INVALID for another length, a later version or schema, or a link whose roles are none.
Status parseLinkFile(ByteView file, PIN_LINK_CONFIG& config);
// Always in the current version and schema.
void writeLinkFile(const PIN_LINK_CONFIG& config, ByteWriter& out);

// The record of `targetRole` in that state, or null. For kLinkValid, the old record stands in for a missing one.
PIN_LINK_REC* osr_pinLinkEnumTarget(PIN_LINK_CONFIG& config, ROLES targetRole, LinkState state);

// Takes the first free record. CKR_GENERAL_ERROR when there is none.
Status addLink(PIN_LINK_CONFIG& config, const PIN_LINK_REC& rec);
void removeLinks(PIN_LINK_CONFIG& config, ROLES targetRole);

// The first record of an interrupted update that joins `role`, or null. Each one is traced.
const PIN_LINK_REC* osr_pinLinkGetInvalidRecs(const PIN_LINK_CONFIG& config, ROLES role);

}  // namespace vornik
