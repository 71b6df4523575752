/*
 * Writes out the calls that bind and release a card context, sign, and work on directories, files
 * and free space, and lists them with names and traits. Each function passes the arguments to be
 * spoilt through a HostileCaller and returns the status, so one function serves both the honest
 * run and those with a distortion. Where single members of the card record are to be spoilt,
 * wholeRecord builds it; HostileCaller::call otherwise lays a copy of the context's record.
 */
#include "tests/scenarios/faults/entry_calls.h"
#include "tests/scenarios/faults/errands.h"

namespace support {
namespace {

using enum EntryCall::Trait;
using enum HostileCaller::Use;
using sim::Bytes;
using sim::ResultCode;

// Takes the record by value, so the context's own stays as it was. The members go through first
// and the record last, because caller.record copies the bytes at that moment.
CARD_DATA* wholeRecord(HostileCaller& caller, CARD_DATA card) {
  card.dwVersion = caller.number("dwVersion", card.dwVersion);
  card.pbAtr = caller.address("pbAtr", card.pbAtr, kIgnored);
  card.cbAtr = caller.number("cbAtr", card.cbAtr);
  card.pwszCardName = caller.text("pwszCardName", L"Card", kIgnored);
  card.pfnCspAlloc = caller.address("pfnCspAlloc", card.pfnCspAlloc);
  card.pfnCspReAlloc = caller.address("pfnCspReAlloc", card.pfnCspReAlloc);
  card.pfnCspFree = caller.address("pfnCspFree", card.pfnCspFree);
  card.pfnCspPadData = caller.address("pfnCspPadData", card.pfnCspPadData, kIgnored);
  card.hSCardCtx = caller.number<SCARDCONTEXT>("hSCardCtx", card.hSCardCtx);
  card.hScard = caller.number<SCARDHANDLE>("hScard", card.hScard);
  // An unbound record has no token to spoil, so acquireContext, which clears it, is offered no
  // distortions of it.
  if (card.pvVendorSpecific != nullptr) card.pvVendorSpecific = caller.address("token", card.pvVendorSpecific);
  return caller.record("card", card);
}

DWORD acquireFlags(const Stage& stage) {
  return &stage.provider == &stage.server ? CARD_SECURE_KEY_INJECTION_NO_CARD_MODE : 0;
}

// Starts from the bound context's record without its token, so that the entry binds afresh. A
// context gained this way belongs to nobody else and is deleted at once, through the laid copy
// that holds its token.
ResultCode acquireContext(HostileCaller& caller, const Stage& stage) {
  CARD_DATA unbound = stage.provider.data();
  unbound.pvVendorSpecific = nullptr;
  CARD_DATA* const card = wholeRecord(caller, unbound);
  const ResultCode status = sim::libraryEntry()(card, caller.number("dwFlags", acquireFlags(stage)));
  if (status.ok()) sim::mustSucceed(card->pfnCardDeleteContext(card), "CardDeleteContext");
  return status;
}

ResultCode deleteContext(HostileCaller& caller, const Stage& stage) {
  CARD_DATA& own = stage.provider.data();
  const ResultCode status = caller.callWith(wholeRecord(caller, own), &CARD_DATA::pfnCardDeleteContext);
  // The library was given a copy, so the stage's record still holds the token of a context that is
  // gone. Clearing it keeps later code from releasing it again.
  if (status.ok()) own.pvVendorSpecific = nullptr;
  return status;
}

// It uses more of the record than any other operation.
ResultCode signWithSpoiltRecord(HostileCaller& caller, const Stage& stage) {
  Bytes digest(kDigestSize);
  CARD_SIGNING_INFO info{
      CARD_SIGNING_INFO_BASIC_VERSION, kRsaKey.container, kRsaKey.keySpec, 0, CALG_SHA_256, digest.data(), kDigestSize};
  return caller.callWith(wholeRecord(caller, stage.provider.data()), &CARD_DATA::pfnCardSignData, &info);
}

ResultCode queryCapabilities(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardQueryCapabilities, versioned<CARD_CAPABILITIES>(caller));
}

// A null directory means the root, so kOptional makes no demand that null be refused. The file
// name is required, and there it must be.
char* directory(HostileCaller& caller) { return caller.text("pszDirectoryName", "mscp", kOptional); }
char* file(HostileCaller& caller, const char* name = "note") { return caller.text("pszFileName", name); }

ResultCode createDirectory(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardCreateDirectory, caller.text("pszDirectoryName", "extra"),
                     caller.number<CARD_DIRECTORY_ACCESS_CONDITION>("AccessCondition", UserCreateDeleteDirAc));
}

ResultCode deleteDirectory(HostileCaller& caller, const Stage& stage) {
  // Made through the provider and not the caller, so this step is never distorted and the deletion
  // has a target.
  stage.provider.createDirectory("extra");
  return caller.call(&CARD_DATA::pfnCardDeleteDirectory, caller.text("pszDirectoryName", "extra"));
}

ResultCode createFile(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardCreateFile, directory(caller), file(caller, "new"),
                     caller.number("cbInitialCreationSize", 10),
                     caller.number<CARD_FILE_ACCESS_CONDITION>("AccessCondition", EveryoneReadUserWriteAc));
}

ResultCode readFile(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardReadFile, directory(caller), file(caller), flags(caller),
                     caller.record<PBYTE>("ppbData"), caller.record<DWORD>("pcbData"));
}

ResultCode writeFile(HostileCaller& caller, const Stage&) {
  const auto [data, size] = caller.input("pbData", "text");
  return caller.call(&CARD_DATA::pfnCardWriteFile, directory(caller), file(caller), flags(caller), data, size);
}

// For the files whose contents the library understands.
EntryCall writeSpecialFile(std::string directoryName, std::string name, int traits = 0) {
  // The lambda keeps its own copies of the names, as it outlives this function. It is mutable
  // because the entry takes char*, which data() gives only for a non-const string.
  const auto make = [=](HostileCaller& caller, const Stage& stage) mutable {
    // Distortions start from what the card stores now, so that one changed word or length meets
    // real contents. If nothing is read, kDigestSize zero bytes stand in. The path is
    // "mscp/cmapfile" with a directory and plain "cardcf" without.
    const Bytes old = stage.provider.readFile(directoryName.empty() ? name : directoryName + "/" + name).value;
    const auto [data, size] = caller.input("pbData", old.empty() ? Bytes(kDigestSize) : old);
    return stage.provider.call(&CARD_DATA::pfnCardWriteFile, directoryName.empty() ? nullptr : directoryName.data(),
                               name.data(), 0, data, size);
  };
  return {"CardWriteFile of " + name, make, kChanges | traits};
}

ResultCode deleteFile(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardDeleteFile, directory(caller), file(caller), flags(caller));
}

ResultCode enumFiles(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardEnumFiles, directory(caller), caller.record<LPSTR>("pmszFileNames"),
                     caller.record<DWORD>("pdwcbFileName"), flags(caller));
}

ResultCode getFileInfo(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardGetFileInfo, directory(caller), file(caller),
                     versioned<CARD_FILE_INFO>(caller));
}

ResultCode queryFreeSpace(HostileCaller& caller, const Stage&) {
  return caller.call(&CARD_DATA::pfnCardQueryFreeSpace, flags(caller), versioned<CARD_FREE_SPACE_INFO>(caller));
}

}  // namespace

// writeSpecialFile adds kChanges itself, so its rows name only further traits: cardid ends up with
// kAsAdmin, kMayFail and kChanges.
std::vector<EntryCall> contextAndFileCalls() {
  return {
      {"CardAcquireContext", acquireContext, kAlsoOnServer},
      {"CardDeleteContext", deleteContext, kAlsoOnServer | kChanges},
      {"CardSignData with a spoilt record", signWithSpoiltRecord},
      {"CardQueryCapabilities", queryCapabilities, kAlsoOnServer},

      {"CardCreateDirectory", createDirectory, kChanges},
      {"CardDeleteDirectory", deleteDirectory},
      {"CardCreateFile", createFile, kChanges},
      {"CardReadFile", readFile},
      {"CardWriteFile", writeFile, kChanges},
      writeSpecialFile("", "cardcf"),
      writeSpecialFile("", "cardid", kAsAdmin | kMayFail),
      writeSpecialFile("mscp", "cmapfile"),
      writeSpecialFile("mscp", "kxc00"),
      writeSpecialFile("mscp", "msroots", kMayFail),
      {"CardDeleteFile", deleteFile, kChanges},
      {"CardEnumFiles", enumFiles},
      {"CardGetFileInfo", getFileInfo},
      {"CardQueryFreeSpace", queryFreeSpace},
  };
}

}  // namespace support
