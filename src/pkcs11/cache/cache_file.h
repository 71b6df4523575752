// The file that holds a card's public cache: a version word, the MAC of the image, and the image.
#pragma once

#include "pkcs11/cache/card_identity.h"
#include "tool/base/unique_handle.h"

namespace vornik {

// Creates "Vornik.cache" in the temporary folder, if it is missing.
void cachePersistentCreateFolder();

// An open file, locked against every other thread and process.
struct CacheFile {
  CacheFile() = default;
  explicit CacheFile(KernelHandle locked) : handle(std::move(locked)) {}
  CacheFile(CacheFile&&) = default;
  ~CacheFile();

  explicit operator bool() const { return static_cast<bool>(handle); }

  KernelHandle handle;
};

// Waits for the lock within the call's budget (tool/base/wait_budget.h), and only tries it for a while after a wait in
// vain. Nothing when the file is missing and not `forWriting`, when it is of another format, when
// the serial would not make a plain file name, when a link leads out of the folder, when another account owns the file,
// or when the lock is not granted in time. Each account that the thread may act for has a file of its own for the card,
// which only it, the system and the administrators may open; a file that is only read is opened for reading. The file
// that all accounts shared before is deleted when the account makes its own, if the account could have made it.
CacheFile cacheFileOpen(const CardSerial& serial, bool forWriting);

// Each of these fails with kErrUnexpected.
Status cachePersistentGetDataSize(const CacheFile& file, size_t& size);
Status cachePersistentReadMac(const CacheFile& file, CacheMac& mac);
Status cachePersistentReadData(const CacheFile& file, MutableBytes image);
Status cachePersistentWriteMac(const CacheFile& file, const CacheMac& mac);
// Cuts the file behind the image.
Status cachePersistentWriteData(const CacheFile& file, ByteView image);

// Deletes the card's file of the account that the thread acts for.
void cachePersistentClear(const CardSerial& serial);

}  // namespace vornik
