/*
 * Turns one secret into the values for both ends of a link. osr_pinLinkSelectDerivation picks how
 * each end is made, and osr_pinLinkDerive computes the source first, because the target may be a
 * digest of it. The functions for a current role read the card's link and derive with its stored
 * salt. Values are handed out only when both ends have succeeded.
 */
#include "ostrel/roles/link_values.h"

#include "crypto/random.h"
#include "ostrel/roles/pin_check.h"
#include "ostrel/roles/pin_commands.h"
#include "ostrel/roles/role_trace.h"
#include "property/credentials.h"
#include "tool/der/base64.h"

namespace vornik {
namespace {

Status defaultValue(const TOKEN_CONTEXT& token, ROLES role, LinkValue& value) {
  Buffer credential;
  if (role == ROLES_PIN_ADMIN) {
    TRY(readCredential(kCredentialDefaultAdminKey, kAdminKeySize, credential));
  } else {
    const bool isLong = role == osr_getSignRole(token) || role == osr_getPUKRole(token);
    const char* const name = isLong ? kCredentialDefaultPuk : kCredentialDefaultPin;
    TRY(readCredential(name, kAnyCredentialSize, credential));
    if (credential.size() > kPinBlockSize) return rejectCredential(name);
  }
  return value.assign(credential);
}

// Takes the source's derived value, not what was typed, so the target can be worked out again from
// the key alone. SHA-256 gives 32 bytes, which make 44 characters of base64, and the first
// kDerivedPinLength of them are the PIN.
Status digestOfSource(ByteView source, LinkValue& value) {
  DigestBytes digest;
  TRY(cryptoHash(cryptoAlgSha256, {source}, digest));
  SecretArray<base64Size(kSha256Size)> text;
  ByteWriter out(text);
  base64Encode(out, digest);
  return value.assign(ByteView(text).first(kDerivedPinLength));
}

Status stretchedKey(const PIN_LINK_REC& rec, PinDerivation derivation, ByteView input, LinkValue& value) {
  AdminKey key;
  TRY(derivation == kDeriveOwnSalt ? makeAdminKey(input, key, rec.salt, rec.iter) : makeAdminKey(input, key));
  return value.assign(key);
}

Status pinLinkDerivePIN(const TOKEN_CONTEXT& token, const PIN_LINK_REC& rec, ROLES role, ByteView input,
                        LinkValue& value) {
  const PinDerivation derivation = role == rec.sourceRole ? rec.sourceDerivation : rec.targetDerivation;
  const bool isAdmin = role == ROLES_PIN_ADMIN;
  switch (derivation) {
    case kDeriveDefault: return defaultValue(token, role, value);
    case kDeriveAsTyped:
      // Leaving the switch by a break means that the derivation does not suit the role: the
      // administrator's key is not taken as typed, and a salt is used for nothing but that key.
      if (isAdmin) break;
      return input.size() <= kPinBlockSize ? value.assign(input) : CKR_BUFFER_TOO_SMALL;
    case kDeriveOwnSalt:
    case kDeriveFixedSalt:
      if (!isAdmin) break;
      return stretchedKey(rec, derivation, input, value);
    case kDeriveFromSource: return digestOfSource(input, value);
    default: return refuse(CKR_ARGUMENTS_BAD, "Unknown derivation type");
  }
  return refuse(CKR_ARGUMENTS_BAD, "Incompatible ROLE vs derivation");
}

}  // namespace

Status osr_pinLinkSelectDerivation(ROLES sourceRole, ROLES targetRole, ByteView pin, PIN_LINK_REC& rec) {
  if (sourceRole == targetRole) return refuse(CKR_ARGUMENTS_BAD, "Target & source roles are equal");
  PIN_LINK_REC link{kDeriveAsTyped, kDeriveAsTyped, kLinkFree, sourceRole, targetRole};
  if (targetRole == ROLES_PIN_ADMIN) link.targetDerivation = kDeriveFixedSalt;
  // `pin` counts only for an administrator as source. The factory key gives kDeriveDefault at both
  // ends, any other gives kDeriveFixedSalt with kDeriveFromSource.
  if (sourceRole == ROLES_PIN_ADMIN) {
    bool isDefault = false;
    TRY(isDefaultAdminKey(pin, isDefault));
    link.sourceDerivation = isDefault ? kDeriveDefault : kDeriveFixedSalt;
    link.targetDerivation = isDefault ? kDeriveDefault : kDeriveFromSource;
  }
  kTrace.dec("derS", link.sourceDerivation).dec("derT", link.targetDerivation).message("Selected derivation");
  rec = link;
  return kOk;
}

Status osr_pinLinkDerive(TOKEN_CONTEXT& token, PIN_LINK_REC& rec, bool current, ByteView pin, LinkValues& values) {
  const TraceScope trace(kLinksModule);
  trace.hex("sourceRole", rec.sourceRole).hex("targetRole", rec.targetRole).flag("current", current);
  return trace.run([&] {
    if (rec.sourceDerivation == kDeriveOwnSalt && rec.targetDerivation == kDeriveOwnSalt) {
      return refuse(CKR_ARGUMENTS_BAD, "Both source and target derivation requires SALT");
    }
    // The new salt goes into the caller's record, which has to be stored for the key to be derived
    // again. A current record keeps its salt, or the key would not match the card's.
    if (!current && rec.uses(kDeriveOwnSalt)) {
      TRY(cryptoRandom(rec.salt));
      rec.iter = kAdminKeyIterations;
    }

    // Or anything that is typed would stand for the factory key.
    PIN_LINK_REC link = rec;
    // kDeriveDefault ignores its input, so the choice is made again from `pin`, and a wrong entry
    // gives a key that the card can refuse. Only the copy changes; the caller's record keeps its
    // derivations.
    if (rec.sourceRole == ROLES_PIN_ADMIN && rec.sourceDerivation == kDeriveDefault) {
      TRY(osr_pinLinkSelectDerivation(rec.sourceRole, rec.targetRole, pin, link));
    }

    LinkValues derived;
    TRY(pinLinkDerivePIN(token, link, link.sourceRole, pin, derived.source));
    const ByteView input = link.targetDerivation == kDeriveFromSource ? derived.source.view() : pin;
    TRY(pinLinkDerivePIN(token, link, link.targetRole, input, derived.target));
    values = derived;
    return kOk;
  });
}

Status osr_pinLinkDeriveCurrentRole(TOKEN_CONTEXT& token, ROLES role, ByteView pin, LinkValues& values) {
  PIN_LINK_REC link;
  TRY(osr_pinLinkGetRoleLink(token, role, link));
  return link.exists() ? osr_pinLinkDerive(token, link, true, pin, values) : CKR_PIN_INCORRECT;
}

Status osr_pinLinkDeriveAdmin(TOKEN_CONTEXT& token, ByteView pin, AdminKey& key) {
  PIN_LINK_REC link;
  TRY(osr_pinLinkGetRoleLink(token, ROLES_PIN_ADMIN, link));
  LinkValues values;
  // Gives CKR_PIN_INCORRECT when there is no link, so `link` is a real record by the time it picks
  // the value below.
  TRY(osr_pinLinkDeriveCurrentRole(token, ROLES_PIN_ADMIN, pin, values));
  const LinkValue& value = values.of(link, ROLES_PIN_ADMIN);
  return value.size() == key.size() ? copyBytes(value, key) : CKR_ARGUMENTS_BAD;
}

// Nobody chooses the characters of a digest, so the policy itself is judged. Other derivations
// pass here.
Status pinLinkCheckPPDerivation(PinDerivation derivation, const PIN_POLICY& policy) {
  return derivation == kDeriveFromSource ? osr_checkMinPP(policy) : kOk;
}

}  // namespace vornik
