// The operations of md_files.h that take memory from the card or give it back.
#include "ostrel/channel/send.h"
#include "ostrel/engine/card_queries.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/files/directories.h"
#include "ostrel/files/file_cache.h"
#include "ostrel/files/md_files.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

constexpr uint8_t kConditionAlways = 0x00;
constexpr uint8_t kConditionAdmin = 0x12;
constexpr uint8_t kConditionUser = 0x18;

struct AccessConditions {
  FileAccess access;
  uint8_t write;
  uint8_t read;
};

constexpr AccessConditions kAccessConditions[] = {
    {kEveryoneReadUserWrite, kConditionUser, kConditionAlways},   {kUserWriteExecute, kConditionUser, kConditionNever},
    {kEveryoneReadAdminWrite, kConditionAdmin, kConditionAlways}, {kUserReadWrite, kConditionUser, kConditionUser},
    {kAdminReadWrite, kConditionAdmin, kConditionAdmin},
};

// Where the secure-messaging capability has its pair for each command on a file.
constexpr size_t kSmacDelete = 15;
constexpr size_t kSmacUpdate = 17;
constexpr size_t kSmacRead = 19;

// A card can hold several files under one id, of which DELETE FILE takes one at a time.
constexpr int kMaxDeletions = 20;

AccessConditions conditionsOf(FileAccess access) {
  const AccessConditions* const row = findRow(kAccessConditions, access, &AccessConditions::access);
  return row ? *row : AccessConditions{access, kConditionAlways, kConditionAlways};
}

bool isForbidden(bool isCtl, const FILE_INFO& file, uint8_t command) {
  return osr_getSecCondition(file, isCtl, command) == kConditionNever;
}

Status checkErasable(bool isCtl, const FILE_INFO& file) {
  if (!isForbidden(isCtl, file, kAmDeleteFile)) return kOk;
  return refuse(kErrWrongState, "Erase operation doesn't permitted");
}

Status deleteEveryCopy(TOKEN_CONTEXT& token, uint16_t id) {
  for (int deletions = 0;; ++deletions) {
    FILE_INFO info;
    Status rv = osr_SELECT_FILE_BY_ID(token, id, &info);
    if (rv == kOk && deletions == kMaxDeletions) return refuse(kErrUnexpected, "Once more card delete file behavior");
    if (rv == kOk) rv = osr_DELETE_BIN(token);
    if (rv != kOk) return allowStatus(kErrNotFound, rv);
  }
}

// A command that failed on our side may or may not have been run, so the card is asked whether the file has gone.
Status putBack(TOKEN_CONTEXT& token, const FILE_INFO& file, ByteView contents) {
  TRY(osr_selectMF(token));
  if (const Status rv = osr_SELECT_FILE_BY_ID(token, file.id); rv != kErrNotFound) return rv;
  TRY(osr_createInRoot(token, file));
  TRY(osr_SELECT_FILE_BY_ID(token, file.id));
  return osr_WRITE_BIN(token, 0, contents);
}

Status replaceFile(TOKEN_CONTEXT& token, bool isCtl, const SCARD_PATH& path, const FILE_INFO& old, uint16_t size) {
  Buffer contents;
  if (!isForbidden(isCtl, old, kAmReadBinary)) TRY(osr_allowRefusal(token, osr_READ(token, path, contents)));
  forgetFile(token, path);

  FILE_INFO resized = old;
  resized.size = size;
  Status rv = deleteEveryCopy(token, old.id);
  if (rv == kOk) rv = osr_createInRoot(token, resized);
  if (rv != kOk) ignoreStatus(putBack(token, old, atMost(contents.view(), old.size)));
  return rv;
}

}  // namespace

Status osr_RESIZE_EF(TOKEN_CONTEXT& token, const SCARD_PATH& path, size_t size) {
  return TraceScope(kFilesModule).run([&] {
    if (size > kMaxFileSize) return kErrCardFull;
    bool isCtl = false;
    TRY(osr_isContactless(token, isCtl));  // before the file is selected, since the answer may take a selection
    FILE_INFO old;
    TRY(osr_SELECT_FILE_BY_PATH(token, path, &old));
    TRY(checkErasable(isCtl, old));
    TRY(replaceFile(token, isCtl, path, old, static_cast<uint16_t>(size)));

    // The engine's own files are not listed.
    TRY(allowStatus(kErrNotFound, osr_updateFileRec(token, old.id, static_cast<uint16_t>(size))));
    TRY(osr_updateFreeSpace(token, static_cast<int>(size) - old.size));
    return osr_selectMF(token);
  });
}

Status osr_DELETE_EF(TOKEN_CONTEXT& token, uint16_t id) {
  const TraceScope trace(kFilesModule);
  trace.hex("EFID", id);
  return trace.run([&] {
    const SCARD_PATH path = cardPathInit(id);
    bool isCtl = false;
    TRY(osr_isContactless(token, isCtl));  // before the file is selected, which DELETE FILE then removes
    forgetFile(token, path);
    FILE_INFO info;
    const Status rv = osr_SELECT_FILE_BY_ID(token, id, &info);
    if (rv == kErrNotFound) rememberMissingFile(token, path);
    TRY(rv);
    TRY(checkErasable(isCtl, info));
    TRY(osr_DELETE_BIN(token));

    if (osr_updateFreeSpace(token, -(info.size + kFileOverhead)) != kOk) {
      trace.message("Failed to update free size on token");
    }
    rememberMissingFile(token, path);
    return kOk;
  });
}

Status osr_getCompactSecAttr(TOKEN_CONTEXT& token, FileAccess access, bool contactless, SecAttr& secAttr) {
  SmacInfo smac{};
  TRY(osr_GetSMACInfo(token, smac));
  const auto with = [&](uint8_t condition, size_t pair) {
    return static_cast<uint8_t>(condition | smac[contactless ? pair + 1 : pair]);
  };
  const AccessConditions conditions = conditionsOf(access);
  secAttr = {kAmFileCommands, with(conditions.write, kSmacDelete), with(conditions.write, kSmacUpdate),
             with(conditions.read, kSmacRead)};
  return kOk;
}

Status osr_describeNewFile(TOKEN_CONTEXT& token, uint16_t id, size_t size, FileAccess access, FILE_INFO& file) {
  if (size > kMaxFileSize) return kErrCardFull;
  file.type = kFileTypeTransparent;
  file.id = id;
  file.size = static_cast<uint16_t>(size);
  file.status = kFileActivated;
  TRY(osr_getCompactSecAttr(token, access, false, file.secAttr));
  return osr_getCompactSecAttr(token, access, true, file.secAttr_CTL);
}

Status osr_createInRoot(TOKEN_CONTEXT& token, const FILE_INFO& file) {
  forgetFile(token, cardPathInit(file.id));
  TRY(osr_selectMF(token));
  return osr_CREATE_EF_BIN(token, file);
}

Status osr_CREATE_EF_BY_ID(TOKEN_CONTEXT& token) {
  constexpr ByteArray<kPinLinksFileSize> kContents{};
  constexpr uint16_t kId = fileIdOf(kPathPinLinks);
  const TraceScope trace(kFilesModule);
  trace.hex("EFID", kId).dec("initialSize", kContents.size()).dec("AC", kEveryoneReadUserWrite);
  return trace.run([&] {
    const Status rv = osr_SELECT_FILE_BY_ID(token, kId);
    if (rv != kErrNotFound) return rv == kOk ? kErrAlreadyExists : rv;

    FILE_INFO file;
    TRY(osr_describeNewFile(token, kId, kContents.size(), kEveryoneReadUserWrite, file));
    TRY(osr_createInRoot(token, file));
    rememberFile(token, kPathPinLinks, file, kContents);
    return osr_updateFreeSpace(token, file.size + kFileOverhead);
  });
}

Status osr_updateFreeSpace(TOKEN_CONTEXT& token, int delta) {
  kTrace.dec("delta", delta).message("Update free space");
  CARD_PROPS props;
  TRY(osr_readCardProps(token, props));
  if (!token.osr.isEepromMemTrusty || osr_getAvailableEepromMem(token, props.freeSpace) != kOk) {
    props.freeSpace = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{props.freeSpace} - delta, 0, UINT32_MAX));
  }
  return osr_writeCardProps(token, props);
}

}  // namespace vornik
