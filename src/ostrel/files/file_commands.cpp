#include "ostrel/files/file_commands.h"

#include "ostrel/channel/send.h"
#include "tool/base/byte_reader.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

constexpr uint8_t kSelectWithFcp = 0x00;
constexpr uint8_t kSelectWithoutFcp = 0x0C;

// The platform's test tool provokes refusals on purpose, and must see them as they are.
SmFlags forChange(SmFlags smFlags) { return cmIsCmckProcess() ? smFlags | kSmNoRecovery : smFlags; }

APDU commandAtOffset(const TOKEN_CONTEXT& token, uint8_t ins, size_t offset, int le) {
  return osr_command(token, ins, static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset), le);
}

ByteView usedPart(const SecAttr& secAttr) { return ByteView(secAttr).first(osr_secAttrLength(secAttr)); }

}  // namespace

Status osr_SELECT_FILE_BY_ID(TOKEN_CONTEXT& token, uint16_t id, FILE_INFO* info) {
  APDU apdu = info ? osr_command(token, kInsSelect, 0, kSelectWithFcp, kLeMax)
                   : osr_command(token, kInsSelect, 0, kSelectWithoutFcp, kLeNone);
  apduAddWord(apdu, id);
  token.osr.currentFile = 0;
  TRY(osr_apduSend(token, kSmCase3 | kSmNoOpening, apdu));
  token.osr.currentFile = id;
  if (!info) return kOk;

  FILE_INFO selected;
  TRY(parse_SELECT(apdu.answer(), selected));
  if (selected.id != id) return refuse(CKR_FUNCTION_FAILED, "osr_SELECT_FILE_BY_ID - selected file invalid");
  *info = selected;
  return kOk;
}

Status osr_SELECT_FILE_BY_PATH(TOKEN_CONTEXT& token, const SCARD_PATH& path, FILE_INFO* info) {
  if (path.length != 1) return kErrInvalidArgument;
  return osr_SELECT_FILE_BY_ID(token, fileIdOf(path), info);
}

Status osr_selectMF(TOKEN_CONTEXT& token) { return osr_SELECT_FILE_BY_ID(token, kMasterFileId); }

Status osr_reselectFile(TOKEN_CONTEXT& token, uint16_t id) {
  if (id == 0 || id == token.osr.currentFile) return kOk;
  return allowStatus(kErrNotFound, osr_SELECT_FILE_BY_ID(token, id));
}

Status osr_READ_BIN(TOKEN_CONTEXT& token, ReadMode mode, MutableBytes out) {
  const SmFlags smFlags = mode == ReadMode::kTolerant ? kSmCase2 | kSmNoOpening : kSmCase2;
  for (size_t offset = 0; offset < out.size(); offset += kApduMaxBlock) {
    const MutableBytes block = atMost(out.subspan(offset), kApduMaxBlock);
    APDU apdu = commandAtOffset(token, kInsReadBinary, offset, static_cast<int>(block.size()));
    TRY(osr_apduSend(token, smFlags, apdu));
    TRY(ByteReader(apdu.answer(), kErrEndOfData).copyTo(block));
  }
  return kOk;
}

Status osr_WRITE_BIN(TOKEN_CONTEXT& token, size_t offset, ByteView data) {
  for (size_t done = 0; done < data.size(); done += kApduMaxBlock) {
    APDU apdu = commandAtOffset(token, kInsUpdateBinary, offset + done, kLeNone);
    apduAddData(apdu, atMost(data.subspan(done), kApduMaxBlock));
    TRY(osr_apduSend(token, forChange(kSmCase3), apdu));
  }
  return kOk;
}

Status osr_DELETE_BIN(TOKEN_CONTEXT& token) {
  APDU apdu = osr_command(token, kInsDeleteFile, 0, 0, kLeNone);
  const Status rv = osr_apduSend(token, forChange(kSmCase1), apdu);
  token.osr.currentFile = 0;
  return rv;
}

Status osr_CREATE_EF_BIN(TOKEN_CONTEXT& token, const FILE_INFO& file) {
  APDU apdu = osr_command(token, kInsCreateFile, 0, 0, kLeNone);
  apduAddTag(apdu, kTagFcp);
  apduAddInnerTagWord(apdu, kTagFileSize, file.size);
  apduAddInnerTagByte(apdu, kTagFileType, kFileTypeTransparent);
  apduAddInnerTagWord(apdu, kTagFileId, file.id);
  apduAddInnerTagByte(apdu, kTagLifeCycle, kFileActivated);
  apduAddInnerTag(apdu, kTagSecAttr, usedPart(file.secAttr));
  apduAddInnerTag(apdu, kTagSecAttrCtl, usedPart(file.secAttr_CTL));
  return osr_apduSend(token, forChange(kSmCase3), apdu);
}

}  // namespace vornik
