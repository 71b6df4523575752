#include "ostrel/files/file_info.h"

#include <bit>

#include "tool/base/byte_reader.h"
#include "tool/base/byte_writer.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr size_t kMinSelectAnswer = 6;

// The low nibble of a condition names who must be logged in.
constexpr uint8_t kConditionRoleMask = 0x0F;
constexpr uint8_t kConditionNoRole = 0x00;
constexpr uint8_t kConditionChannelOnly = 0x0A;

// Attributes that do not fit are refused rather than cut: a resize would write them back.
void readSecAttr(ByteReader& value, SecAttr& secAttr) {
  value.require(value.remaining() <= secAttr.size());
  copyPadded(value.rest(), secAttr);
}

// False for a tag that we do not know.
bool readParameter(uint8_t tag, ByteReader& value, FILE_INFO& info) {
  switch (tag) {
    case kTagFileSize: info.size = value.u16be(); return true;
    case kTagFileType: info.type = value.u8(); return true;
    case kTagFileId: info.id = value.u16be(); return true;
    case kTagLifeCycle: info.status = value.u8(); return true;
    case kTagSecAttr: readSecAttr(value, info.secAttr); return true;
    case kTagSecAttrCtl: readSecAttr(value, info.secAttr_CTL); return true;
    default: return false;
  }
}

}  // namespace

Status parse_SELECT(ByteView answer, FILE_INFO& info) {
  ByteReader fcp(answer);
  fcp.require(answer.size() >= kMinSelectAnswer);
  fcp.skip(sizeof(kTagFcp));
  ByteReader in(fcp.bytes(fcp.u8()));
  in.require(fcp.ok());

  FILE_INFO parsed;
  parsed.status = kFileActivated;
  while (!in.empty()) {
    const uint8_t tag = in.u8();
    ByteReader value(in.bytes(in.u8()));
    if (!readParameter(tag, value, parsed)) return refuse(CKR_DATA_INVALID, "parse_SELECT - invalid tag");
    in.require(value.ok());
  }
  if (!in.ok()) return refuse(CKR_DATA_INVALID, "parse_SELECT - invalid data");
  info = parsed;
  return kOk;
}

StoredFileInfo encodeFileInfo(const FILE_INFO& info) {
  StoredFileInfo stored{};
  ByteWriter out(stored);
  out.u8(info.type).u16le(info.id).u16le(info.size).u8(info.status).bytes(info.secAttr).bytes(info.secAttr_CTL);
  return stored;
}

FILE_INFO decodeFileInfo(const StoredFileInfo& stored) {
  ByteReader in(stored);
  return {.type = in.u8(),
          .id = in.u16le(),
          .size = in.u16le(),
          .status = in.u8(),
          .secAttr = in.array<sizeof(SecAttr)>(),
          .secAttr_CTL = in.array<sizeof(SecAttr)>(),
          .acl = {}};
}

size_t osr_secAttrLength(const SecAttr& secAttr) {
  return std::min(secAttr.size(), 1 + static_cast<size_t>(std::popcount(secAttr.front())));
}

uint8_t osr_getSecCondition(const SecAttr& secAttr, uint8_t command) {
  const unsigned mode = secAttr.front() & kAmFileCommands;
  if (!(mode & command)) return kConditionNever;
  const unsigned downToCommand = mode & ~(command - 1U);
  return secAttr[static_cast<size_t>(std::popcount(downToCommand))];
}

bool osr_isPublicFile(const FILE_INFO& info, bool contactless) {
  const uint8_t role = osr_getSecCondition(info, contactless, kAmReadBinary) & kConditionRoleMask;
  return role == kConditionNoRole || role == kConditionChannelOnly;
}

}  // namespace vornik
