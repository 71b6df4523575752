// What a card says about one file, and who may do what with it.
#pragma once

#include "tool/base/bytes.h"

namespace vornik {

// Compact security attributes: the access-mode byte, then one condition for each of its bits from the highest down,
// then zeros.
using SecAttr = ByteArray<8>;

// Bits of the access-mode byte.
inline constexpr uint8_t kAmDeleteFile = 0x40;
inline constexpr uint8_t kAmUpdateBinary = 0x02;
inline constexpr uint8_t kAmReadBinary = 0x01;
inline constexpr uint8_t kAmFileCommands = kAmDeleteFile | kAmUpdateBinary | kAmReadBinary;

inline constexpr uint8_t kConditionNever = 0xFF;

// The rights on a file or directory of a .NET card.
inline constexpr uint8_t kNetExecute = 0x01;
inline constexpr uint8_t kNetWrite = 0x02;
inline constexpr uint8_t kNetRead = 0x04;
struct NetAcl {
  uint8_t admin = 0;
  uint8_t user = 0;
  uint8_t everyone = 0;

  bool operator==(const NetAcl&) const = default;
};

inline constexpr size_t kMaxFileSize = UINT16_MAX;
inline constexpr uint8_t kFileTypeTransparent = 1;
inline constexpr uint8_t kFileActivated = 5;

struct FILE_INFO {
  uint8_t type = 0;
  uint16_t id = 0;
  uint16_t size = 0;
  uint8_t status = 0;  // of its life cycle
  SecAttr secAttr{};
  SecAttr secAttr_CTL{};  // over the contactless interface
  NetAcl acl;             // with `size`, all that a .NET card tells

  // What the cache holds for a file that the card does not have.
  bool isMissing() const { return type == 0 && id == 0 && size == 0 && status == 0; }
};

// The tags of the file control parameters.
inline constexpr uint8_t kTagFcp = 0x62;
inline constexpr uint8_t kTagFileSize = 0x81;
inline constexpr uint8_t kTagFileType = 0x82;
inline constexpr uint8_t kTagFileId = 0x83;
inline constexpr uint8_t kTagLifeCycle = 0x8A;
inline constexpr uint8_t kTagSecAttr = 0x8C;
inline constexpr uint8_t kTagSecAttrCtl = 0x9C;

// The answer to a SELECT. CKR_DATA_INVALID when it is malformed or has a tag that we do not know.
Status parse_SELECT(ByteView answer, FILE_INFO& info);

// As the public cache stores it.
using StoredFileInfo = ByteArray<25>;
StoredFileInfo encodeFileInfo(const FILE_INFO& info);
FILE_INFO decodeFileInfo(const StoredFileInfo& stored);

// The bytes of `secAttr` that count.
size_t osr_secAttrLength(const SecAttr& secAttr);
// The condition of one of the kAmFileCommands; kConditionNever when the attributes have none.
uint8_t osr_getSecCondition(const SecAttr& secAttr, uint8_t command);
inline uint8_t osr_getSecCondition(const FILE_INFO& info, bool contactless, uint8_t command) {
  return osr_getSecCondition(contactless ? info.secAttr_CTL : info.secAttr, command);
}
// Whether the file of an MD card can be read without a PIN.
bool osr_isPublicFile(const FILE_INFO& info, bool contactless);

}  // namespace vornik
