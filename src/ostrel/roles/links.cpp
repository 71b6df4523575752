/*
 * Keeps the card's link records: reads and writes their file, finds the link of a role and tells
 * whether an update was interrupted. A change reads the whole file, edits the copy in memory and
 * writes the whole file back, so nothing is kept here between calls. A role's valid link is found
 * through kScheme, which names the target that the role belongs to, while interrupted records are
 * looked for separately.
 */
#include "ostrel/roles/links.h"

#include "ostrel/files/md_files.h"
#include "ostrel/roles/role_trace.h"

namespace vornik {
namespace {

// The links of kLinkSchema.
constexpr PIN_LINK_REC kScheme[] = {
    {kDeriveFixedSalt, kDeriveFromSource, kLinkFree, ROLES_PIN_ADMIN, kPukRole},
    {kDeriveAsTyped, kDeriveAsTyped, kLinkFree, kSignRole, ROLES_PIN_USER},
};

// Either end finds the row: kPukRole gives the first and ROLES_PIN_USER the second. Null for a
// role in neither.
const PIN_LINK_REC* schemeOf(ROLES role) {
  const auto* const link = std::ranges::find_if(kScheme, [role](const PIN_LINK_REC& rec) { return rec.joins(role); });
  return link != std::end(kScheme) ? link : nullptr;
}

Status findScheme(TOKEN_CONTEXT& token, ROLES role, PIN_LINK_REC& rec) {
  if (!token.osr.isCC) return refuse(kErrNotFound, "No schema defined for non-CC device");
  PIN_LINK_CONFIG config;
  TRY(readLinksOrNone(token, config));
  if (config.schema != kLinkSchema) return refuse(kErrInvalidData, "Inappropriate link schema");
  const PIN_LINK_REC* const link = schemeOf(role);
  if (!link) return refuse(kErrNoMoreItems, "role not in link schema");
  rec = *link;
  return kOk;
}

PIN_LINK_REC copyOf(const PIN_LINK_REC* rec) { return rec ? *rec : PIN_LINK_REC{}; }

// Records are looked up by target, so the scheme first turns the role into one: kSignRole leads to
// ROLES_PIN_USER. The record found may name another source than the scheme does, hence the second
// look at joins().
PIN_LINK_REC validLinkOf(PIN_LINK_CONFIG& config, ROLES role) {
  const PIN_LINK_REC* const scheme = schemeOf(role);
  const PIN_LINK_REC link = copyOf(scheme ? osr_pinLinkEnumTarget(config, scheme->targetRole, kLinkValid) : nullptr);
  return link.joins(role) ? link : PIN_LINK_REC{};
}

CcLinkStatus brokenStatus(const PIN_LINK_REC& rec, bool admin) {
  if (rec.state == kLinkUpdatingOldPuk) return admin ? kCcAdminUpdatingOldPuk : kCcUserUpdatingOldPuk;
  if (rec.state == kLinkUpdatingNewPuk) return admin ? kCcAdminUpdatingNewPuk : kCcUserUpdatingNewPuk;
  return admin ? kCcAdminUpdating : kCcUserUpdating;
}

// The administrator's link is judged first. Without a valid one the card counts as unlinked, even
// if the user's link is valid or interrupted, so kCcUserLinkMissing implies a valid administrator
// link.
CcLinkStatus statusOf(PIN_LINK_CONFIG& config) {
  if (const auto* const rec = osr_pinLinkGetInvalidRecs(config, ROLES_PIN_ADMIN)) return brokenStatus(*rec, true);
  if (!validLinkOf(config, ROLES_PIN_ADMIN).exists()) return kCcUnlinked;
  if (const auto* const rec = osr_pinLinkGetInvalidRecs(config, ROLES_PIN_USER)) return brokenStatus(*rec, false);
  return validLinkOf(config, ROLES_PIN_USER).exists() ? kCcLinked : kCcUserLinkMissing;
}

Status checkValid(TOKEN_CONTEXT& token, ROLES role) {
  PIN_LINK_CONFIG config;
  TRY(readLinksOrNone(token, config));
  return osr_pinLinkGetInvalidRecs(config, role) ? CKR_DATA_INVALID : kOk;
}

}  // namespace

Status osr_pinLinkGetConfig(TOKEN_CONTEXT& token, PIN_LINK_CONFIG& config) {
  if (token.osr.isNet || !token.osr.isCC) return kErrNotFound;
  return TraceScope(kLinksModule).run([&] {
    Buffer file;
    TRY(osr_READ(token, kPathPinLinks, file));
    return parseLinkFile(file, config);
  });
}

Status readLinksOrNone(TOKEN_CONTEXT& token, PIN_LINK_CONFIG& config) {
  const Status rv = osr_pinLinkGetConfig(token, config);
  // Only a missing file counts as no links. Other errors are passed on, or a later write could
  // replace records that merely failed to be read.
  if (rv != kErrNotFound) return rv;
  config = {};
  return kOk;
}

Status osr_pinLinkSetConfig(TOKEN_CONTEXT& token, const PIN_LINK_CONFIG& config) {
  return TraceScope(kLinksModule).run([&] {
    FILE_INFO info;
    const Status rv = osr_GET_INFO(token, kPathPinLinks, info);
    TRY(rv == kErrNotFound ? allowStatus(kErrAlreadyExists, osr_CREATE_EF_BY_ID(token)) : rv);

    // Zeroed and written at full size, so nothing of an earlier, longer content stays behind the
    // new records.
    ByteArray<kPinLinksFileSize> file{};
    ByteWriter out(file);
    writeLinkFile(config, out);
    return osrmd_WRITE(token, kPathPinLinks, file);
  });
}

Status osr_pinLinkGetTarget(TOKEN_CONTEXT& token, ROLES targetRole, LinkState state, PIN_LINK_REC& rec) {
  PIN_LINK_CONFIG config;
  TRY(readLinksOrNone(token, config));
  rec = copyOf(osr_pinLinkEnumTarget(config, targetRole, state));
  return kOk;
}

Status osr_pinLinkFindSource(TOKEN_CONTEXT& token, ROLES sourceRole, PIN_LINK_REC& rec) {
  PIN_LINK_CONFIG config;
  TRY(readLinksOrNone(token, config));
  // Unlike osr_pinLinkGetRoleLink, this neither goes through kScheme nor checks the schema.
  const auto* const found = std::ranges::find_if(config.pinLink, [sourceRole](const PIN_LINK_REC& link) {
    return link.state == kLinkValid && link.sourceRole == sourceRole;
  });
  rec = found != config.pinLink.end() ? *found : PIN_LINK_REC{};
  return kOk;
}

Status osr_pinLinkGetRoleLink(TOKEN_CONTEXT& token, ROLES role, PIN_LINK_REC& rec) {
  PIN_LINK_CONFIG config;
  TRY(readLinksOrNone(token, config));
  const PIN_LINK_REC link = validLinkOf(config, role);
  // The schema is checked only when a link was found, so a card without links succeeds whatever
  // its schema.
  if (link.exists() && config.schema != kLinkSchema) return refuse(kErrInvalidData, "Inappropriate link schema");
  rec = link;
  return kOk;
}

Status getIntendedLink(TOKEN_CONTEXT& token, ROLES role, PIN_LINK_REC& rec) {
  PIN_LINK_CONFIG config;
  TRY(readLinksOrNone(token, config));
  const PIN_LINK_REC* const broken = osr_pinLinkGetInvalidRecs(config, ROLES_PIN_USER);
  if (!broken || !broken->joins(role)) return osr_pinLinkGetRoleLink(token, role, rec);
  // The derivations come from the scheme and not from the interrupted record. Only the state is
  // taken from that record, so the caller can still tell that the update was interrupted.
  TRY(osr_pinLinkGetDerivationTypeScheme(token, ROLES_PIN_USER, rec));
  rec.state = broken->state;
  return kOk;
}

Status osr_pinLinkSetTarget(TOKEN_CONTEXT& token, PIN_LINK_REC rec) {
  const TraceScope trace(kLinksModule);
  trace.hex("sourceRole", rec.sourceRole).hex("targetRole", rec.targetRole);
  return trace.run([&] {
    PIN_LINK_CONFIG config;
    TRY(readLinksOrNone(token, config));
    // Takes out the target's updating and old records as well, so a single write both stores the
    // link and ends an update.
    removeLinks(config, rec.targetRole);
    rec.state = kLinkValid;
    TRY(addLink(config, rec));
    return osr_pinLinkSetConfig(token, config);
  });
}

Status osr_pinLinkClearTarget(TOKEN_CONTEXT& token, ROLES targetRole) {
  const TraceScope trace(kLinksModule);
  trace.hex("targetRole", targetRole);
  return trace.run([&] {
    PIN_LINK_CONFIG config;
    // Not readLinksOrNone, because with an empty configuration in hand the write below would
    // create a file just to hold no links.
    const Status rv = osr_pinLinkGetConfig(token, config);
    if (rv != kOk) return allowStatus(kErrNotFound, rv);
    removeLinks(config, targetRole);
    return osr_pinLinkSetConfig(token, config);
  });
}

Status osr_pinLinkGetDerivationTypeScheme(TOKEN_CONTEXT& token, ROLES role, PIN_LINK_REC& rec) {
  const Status rv = findScheme(token, role, rec);
  if (rv != kOk) kTrace.hex("rv", rv).message("osr_pinLinkGetDerivationTypeScheme failed with");
  return rv;
}

Status osr_pinLinkGetCCStatus(TOKEN_CONTEXT& token, CcLinkStatus& status) {
  const TraceScope trace(kLinksModule);
  return trace.run([&] {
    PIN_LINK_CONFIG config;
    TRY(readLinksOrNone(token, config));
    status = statusOf(config);
    trace.hex("*status", status);
    return kOk;
  });
}

Status osr_pinLinkCheckValidAdmin(TOKEN_CONTEXT& token) { return checkValid(token, ROLES_PIN_ADMIN); }
Status osr_pinLinkCheckValidUser(TOKEN_CONTEXT& token) { return checkValid(token, ROLES_PIN_USER); }

}  // namespace vornik
