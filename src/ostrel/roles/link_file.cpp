/*
 * Converts the link file between its bytes and eight fixed records, and searches and edits those
 * records in memory. Reading and writing must keep the same field order and the same four unused
 * bytes. Nothing here touches the card, so a caller that edits a configuration has to write it
 * back itself.
 */
#include "ostrel/roles/link_file.h"

#include "ostrel/files/md_files.h"
#include "ostrel/roles/role_ids.h"
#include "ostrel/roles/role_trace.h"
#include "tool/base/byte_reader.h"

namespace vornik {
namespace {

constexpr size_t kUnusedBytes = 4;

PIN_LINK_REC readLink(ByteReader& in) {
  PIN_LINK_REC rec;
  rec.sourceDerivation = static_cast<PinDerivation>(in.u8());
  rec.targetDerivation = static_cast<PinDerivation>(in.u8());
  rec.state = static_cast<LinkState>(in.u8());
  rec.sourceRole = static_cast<ROLES>(in.u8());
  rec.targetRole = static_cast<ROLES>(in.u8());
  in.skip(kUnusedBytes);
  rec.iter = in.u16le();
  rec.salt = in.array<kPbkdf2SaltSize>();
  // A record without a source derivation becomes a default one, whatever its other bytes hold.
  // That gives it the state and target role by which addLink recognises a free place.
  if (!rec.exists()) return {};
  in.require(isRole(rec.sourceRole) && isRole(rec.targetRole) && rec.sourceRole != rec.targetRole);
  return rec;
}

}  // namespace

Status parseLinkFile(ByteView file, PIN_LINK_CONFIG& config) {
  if (file.size() != kPinLinksFileSize) return refuse(CKR_DATA_INVALID, "incompatible data length");
  ByteReader in(file, CKR_DATA_INVALID);
  PIN_LINK_CONFIG parsed;
  parsed.ver = in.u8();
  parsed.schema = in.u8();
  if (parsed.ver > kLinkFileVersion) return refuse(CKR_DATA_INVALID, "incompatible data version");
  if (parsed.schema > kLinkSchema) return refuse(CKR_DATA_INVALID, "incompatible data schema");
  for (PIN_LINK_REC& rec : parsed.pinLink) rec = readLink(in);
  TRY(in.finish());
  // Assigned only after the whole file has been read, so a refused file leaves the caller's
  // configuration unchanged.
  config = parsed;
  return kOk;
}

void writeLinkFile(const PIN_LINK_CONFIG& config, ByteWriter& out) {
  out.u8(kLinkFileVersion).u8(kLinkSchema);
  for (const PIN_LINK_REC& rec : config.pinLink) {
    out.u8(rec.sourceDerivation).u8(rec.targetDerivation).u8(rec.state).u8(rec.sourceRole).u8(rec.targetRole);
    out.fill(0, kUnusedBytes).u16le(rec.iter).bytes(rec.salt);
  }
}

// With several matches, kLinkValid yields the last and any other state the first: for valid
// records of one target at 2 and 5 the result is 5, for old ones asked for as kLinkOld it is 2.
// The pointer leads into `config`, so writing through it edits the configuration.
PIN_LINK_REC* osr_pinLinkEnumTarget(PIN_LINK_CONFIG& config, ROLES targetRole, LinkState state) {
  PIN_LINK_REC* found = nullptr;
  PIN_LINK_REC* previous = nullptr;
  for (PIN_LINK_REC& rec : config.pinLink) {
    if (rec.targetRole != targetRole) continue;
    if (rec.state == state && (!found || state == kLinkValid)) found = &rec;
    if (rec.state == kLinkOld && state == kLinkValid) previous = &rec;
  }
  return found ? found : previous;
}

Status addLink(PIN_LINK_CONFIG& config, const PIN_LINK_REC& rec) {
  PIN_LINK_REC* const free = osr_pinLinkEnumTarget(config, ROLES_NONE, kLinkFree);
  if (!free) return refuse(CKR_GENERAL_ERROR, "Link file exhausted");
  *free = rec;
  return kOk;
}

// Clears the target's records in every state, the old and the interrupted ones included, and so
// frees their places for addLink.
void removeLinks(PIN_LINK_CONFIG& config, ROLES targetRole) {
  for (PIN_LINK_REC& rec : config.pinLink) {
    if (rec.targetRole == targetRole) rec = {};
  }
}

const PIN_LINK_REC* osr_pinLinkGetInvalidRecs(const PIN_LINK_CONFIG& config, ROLES role) {
  const PIN_LINK_REC* first = nullptr;
  for (const PIN_LINK_REC& rec : config.pinLink) {
    if (!rec.isBroken() || !rec.joins(role)) continue;
    kTrace.hex("sourceRole", rec.sourceRole).hex("targetRole", rec.targetRole).dec("state", rec.state);
    kTrace.message("Found invalid record");
    if (!first) first = &rec;
  }
  return first;
}

}  // namespace vornik
