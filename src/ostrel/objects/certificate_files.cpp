/*
 * Finds the files that belong to a certificate's handle and reads the certificate from the card.
 * The container index and the key usage give two names, one for kMscpDir and one for kP11Dir, and
 * either file may be missing without an error. Reading goes through the .NET service or by file
 * id, and both ways end in the same unpacking.
 */
#include "ostrel/objects/certificate_files.h"

#include "ostrel/files/directories.h"
#include "ostrel/files/md_files.h"
#include "ostrel/net/net_files.h"
#include "ostrel/objects/companion_files.h"
#include "ostrel/objects/compression.h"
#include "ostrel/objects/containers.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/object_trace.h"

namespace vornik {
namespace {

constexpr std::string_view kSignatureKind = "ksc";
constexpr std::string_view kExchangeKind = "kxc";

// A missing file gives kOk with `found` empty. Any other failure is returned, and `found` is empty
// then too.
Status findFile(TOKEN_CONTEXT& token, std::string_view dir, const FileName& name, std::optional<FILE_REC>& found) {
  FILE_REC record;
  const Status rv = osr_findEF(token, dir, name.view(), record);
  found = rv == kOk ? std::optional(record) : std::nullopt;
  return allowStatus(kErrNotFound, rv);
}

Status findFiles(TOKEN_CONTEXT& token, const CertNames& names, CertFiles& files) {
  TRY(findFile(token, kMscpDir, names.card, files.card));
  return findFile(token, kP11Dir, names.p11, files.p11);
}

// record.size says how much of the file counts: 2048 bytes read with a size of 1200 are cut to
// 1200. A size larger than what was read cuts nothing.
Status osrmd_readCertificateObj(TOKEN_CONTEXT& token, const FILE_REC& record, Buffer& file) {
  TRY(osr_READ(token, cardPathInit(record.fileID), file));
  // The file may be longer than what it holds, and only a zlib stream knows its own end.
  if (!isCompressedObject(file)) file.truncate(std::min<size_t>(record.size, file.size()));
  return kOk;
}

Status osrnet_readCertificateObj(TOKEN_CONTEXT& token, const FILE_REC& record, Buffer& file) {
  return osrnet_READ(token, record.dirName.view(), record.fileName.view(), file);
}

}  // namespace

// A private pair has the same prefix in both directories. A public pair has kPublicPrefix only on
// the kP11Dir name.
CertNames osr_formatContIndexToCertName(size_t containerIndex, CertFileKind kind) {
  const std::string_view kindText = kind.usage == kUsageSignature ? kSignatureKind : kExchangeKind;
  return {objectFileName(kind.isPrivate ? kPrivatePrefix : "", kindText, containerIndex),
          objectFileName(kind.isPrivate ? kPrivatePrefix : kPublicPrefix, kindText, containerIndex)};
}

std::optional<CertFileKind> certFileKind(const FILE_REC& record) {
  if (record.fileID == 0 || record.dirName.view() != kMscpDir) return std::nullopt;
  std::string_view name = record.fileName.view();
  // Tested before the private prefix is removed, so a private name is recognised only for the
  // exchange kind.
  if (name.starts_with(kSignatureKind)) return CertFileKind{kUsageSignature};
  const bool isPrivate = name.starts_with(kPrivatePrefix);
  if (isPrivate) name.remove_prefix(kPrivatePrefix.size());
  if (name.starts_with(kExchangeKind)) return CertFileKind{kUsageExchange, isPrivate};
  return std::nullopt;
}

Status osr_formatCertHandleToObjIDs(TOKEN_CONTEXT& token, EngineHandle handle, CertFiles& files) {
  const size_t index = handleIndex(handle);
  const TraceScope trace(kFormatModule);
  trace.dec("container_id", index);
  return trace.run([&] {
    size_t capacity = 0;
    TRY(containerCapacity(token, capacity));
    const KeyUsage usage = usageOfSpec(handleKeySpec(handle));
    TRY(findFiles(token, osr_formatContIndexToCertName(index, {usage}), files));
    // Private names are tried only for an index outside the containers, and only when the public
    // card file is missing. This second search replaces both results, a companion already found
    // included.
    if (!files.card && index >= capacity) {
      TRY(findFiles(token, osr_formatContIndexToCertName(index, {usage, true}), files));
    }
    trace.flag("*nExistsCSPFile", files.card.has_value()).flag("*nExistsP11File", files.p11.has_value());
    return kOk;
  });
}

Status osr_readCertificateObj(TOKEN_CONTEXT& token, const FILE_REC& record, Buffer& certificate) {
  Buffer file;
  TRY(token.osr.isNet ? osrnet_readCertificateObj(token, record, file) : osrmd_readCertificateObj(token, record, file));
  // Content below the minimum is treated as an empty file before it is unpacked.
  if (file.size() < kMinCertificateFileSize) file.clear();
  TRY(unpackObject(file));
  // Set only after reading and unpacking have succeeded, so a failure leaves the caller's buffer
  // as it was.
  certificate = std::move(file);
  return kOk;
}

}  // namespace vornik
