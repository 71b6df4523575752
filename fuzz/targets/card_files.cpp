// The files in which an MD card describes itself. What the library writes back, it can read again unchanged.
#include "fuzz/support/target.h"
#include "ostrel/engine/config_format.h"
#include "ostrel/files/directory_format.h"
#include "ostrel/objects/container_records.h"
#include "ostrel/roles/link_file.h"
#include "ostrel/roles/policy_record.h"
#include "pkcs11/object/constants.h"

namespace vornik::fuzz {
namespace {

// Compares two written forms and never the input itself, because a parser may accept an input that
// the writer would lay out differently. Rejected input ends the check.
template <class File>
void rewriteFile(ByteView input, Status (*parse)(ByteView, File&), void (*write)(const File&, ByteWriter&)) {
  File first, second;
  if (parse(input, first) != kOk) return;
  const Bytes stored = written(write, first);
  expect(parse(stored, second) == kOk && written(write, second) == stored);
}

// For readers that return a record without a status. The first reader's state is not checked, so
// even truncated input yields a record to write; the second must consume exactly what was written,
// without error.
template <class Record>
void rewriteRecord(ByteView input, Record (*read)(ByteReader&), void (*write)(const Record&, ByteWriter&)) {
  ByteReader first(input);
  const Bytes stored = written(write, read(first));
  ByteReader second(stored);
  expect(written(write, read(second)) == stored && second.finish() == kOk);
}

void searchFileDirectory(ByteView input) {
  FILE_DIR files;
  uint16_t id = 0;
  if (parseFileDir(input, files) != kOk) return;
  // Asks only for some match, not for this very record, since two records in the input may bear
  // the same names.
  for (const FILE_REC& file : files) expect(osr_findEF(files, file.dirName.view(), file.fileName.view()) != nullptr);
  // Finding no free identifier is allowed, but one that is handed out must not be in use.
  if (osr_findFreeEFID(files, id) == kOk) expect(std::ranges::count(files, id, &FILE_REC::fileID) == 0);
}

}  // namespace

std::vector<Bytes> seeds() {
  FILE_DIR files;
  DIR_DIR dirs;
  PIN_LINK_CONFIG links;
  // The seeds are built with the library's own writers, so they follow the format when it changes;
  // the last two are raw bytes for the record readers.
  expect(files.append({0x0204, kContainerMapRecordSize, FileName("cmapfile"), FileName("mscp"), 1}) == kOk);
  expect(dirs.append({FileName("mscp"), kDirTypeUser}) == kOk);
  links.pinLink[0] = {kDeriveAsTyped, kDeriveFromSource, kLinkValid, ROLES_PIN_USER, ROLES_PIN_ADMIN};
  return {written(encodeFileDir, files), written(encodeDirDir, dirs), written(writeLinkFile, links),
          Bytes(kContainerMapRecordSize, 1), hex("01 00000003 01 41")};
}

// Every format gets the same bytes from the start, so one corpus serves all of them and an input
// rejected by one parser still reaches the others.
void consume(ByteView input) {
  rewriteFile(input, parseFileDir, encodeFileDir);
  rewriteFile(input, parseDirDir, encodeDirDir);
  rewriteFile(input, parseLinkFile, writeLinkFile);
  rewriteRecord(input, readContainerInfo, writeContainerInfo);
  rewriteRecord(input, readContainerMapRecord, writeContainerMapRecord);
  rewriteRecord(input, readStaticKeyInfo, writeStaticKeyInfo);
  rewriteRecord(input, readPolicyRecord, writePolicyRecord);
  rewriteRecord(input, readPolicyBlock, writePolicyBlock);
  searchFileDirectory(input);

  ByteView value;
  if (findConfigValue(input, CKA_LABEL, value) == kOk) expectWithin(value, input);
}

}  // namespace vornik::fuzz
