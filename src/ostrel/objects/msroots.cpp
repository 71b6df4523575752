/*
 * Reads and rewrites the card's compressed bundle of certificates, and serves lookups from a copy
 * in the public cache. Lookups go through loadRoots, which falls back on the file when nothing is
 * cached and then fills the cache. Additions and deletions start from readBundle, so they work on
 * the file itself, and end in writeBundle, by way of which the cache is dropped before the card is
 * written. Handles are computed from a certificate's bytes, so no table of them is kept.
 */
#include "ostrel/objects/msroots.h"

#include "crypto/digest.h"
#include "ostrel/files/directories.h"
#include "ostrel/files/named_files.h"
#include "ostrel/objects/compression.h"
#include "ostrel/objects/handles.h"
#include "tool/base/byte_reader.h"
#include "tool/der/pkcs7.h"
#include "tool/der/x509.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"osr_msroots"};
constexpr size_t kMinFileSize = 2;

// The entries end at the first index that is missing.
CacheKey entryKey(size_t index) { return {"msr-%02x", static_cast<unsigned>(index)}; }

// The file, and views of its certificates.
struct Bundle {
  Buffer data;
  // These point into `data`, or into the caller's bytes after an addition, so both have to stay
  // alive until the new bundle is built.
  Vector<ByteView> certificates;
};

Status readBundle(TOKEN_CONTEXT& token, Bundle& bundle) {
  TRY(readMSROOTSFile(token, bundle.data));
  ByteView certificate;
  // Position 0 both starts the walk and marks its end: the loop stops at the first call that
  // returns 0.
  for (size_t position = 0; (position = pkcs7NextCertificate(bundle.data, position, certificate)) != 0;) {
    TRY(bundle.certificates.pushBack(certificate));
  }
  return kOk;
}

Status writeBundle(TOKEN_CONTEXT& token, std::span<const ByteView> certificates) {
  Buffer data;
  TRY(pkcs7BuildCertsOnly(certificates, data));
  return osr_writeMSROOTSFile(token, data);
}

// The size of the list doubles as the next index, so `roots` must be empty at the call. With
// entries 0, 1 and 3 in the cache, two certificates would come back.
Status rootsFromCache(TOKEN_CONTEXT& token, Vector<Buffer>& roots) {
  while (cacheHas(token.publicCache, entryKey(roots.size()))) {
    Buffer root;
    TRY(vkCacheGet(token.publicCache, entryKey(roots.size()), root));
    TRY(roots.pushBack(std::move(root)));
  }
  return kOk;
}

Status rootsFromFile(TOKEN_CONTEXT& token, Vector<Buffer>& roots) {
  Bundle bundle;
  TRY(readBundle(token, bundle));
  for (const ByteView certificate : bundle.certificates) {
    // The serial number is read only as a test of whether the certificate parses. One that fails
    // gets no handle but stays in the file.
    if (!x509GetSerial(certificate)) {
      kTrace.message("Failed to parse certificate");
      continue;
    }
    Buffer root;
    TRY(root.assign(certificate));
    TRY(roots.pushBack(std::move(root)));
  }
  return kOk;
}

// All or none, since a part of the list would pass for the whole.
void cacheRoots(TOKEN_CONTEXT& token, const Vector<Buffer>& roots) {
  for (size_t index = 0; index < roots.size(); ++index) {
    // The entries set so far run from 0 without a gap, which is what lets forgetMsRoots find them.
    // The failure goes no further, since the caller has its list already.
    if (vkCacheSet(token.publicCache, entryKey(index), roots[index]) != kOk) return forgetMsRoots(token);
  }
}

Status loadRoots(TOKEN_CONTEXT& token, Vector<Buffer>& roots) {
  TRY(rootsFromCache(token, roots));
  // A file without a certificate that parses leaves no entry behind, so it is read again at the
  // next lookup.
  if (!roots.empty()) return kOk;
  TRY(rootsFromFile(token, roots));
  cacheRoots(token, roots);
  return kOk;
}

Status listHandlesMSROOTS(const Vector<Buffer>& roots, ValueList& handles) {
  for (size_t index = 0; index < roots.size(); ++index) {
    EngineHandle handle = 0;
    TRY(osr_MSROOTS_handle(roots[index], handle));
    kTrace.dec("index", index).hex("handle", handle).message("MSROOTS cert");
    TRY(listPushValue(handles, handle));
  }
  return kOk;
}

bool holds(const Bundle& bundle, ByteView certificate) {
  return std::ranges::any_of(bundle.certificates, [&](ByteView other) { return equalBytes(other, certificate); });
}

}  // namespace

Status readMSROOTSFile(TOKEN_CONTEXT& token, Buffer& bundle) {
  return TraceScope(kModule).run([&] {
    Buffer file;
    TRY(osr_READ_BY_NAME(token, kMscpDir, kMsRootsName, file));
    if (file.size() < kMinFileSize) return CKR_DEVICE_ERROR;
    TRY(unpackObject(file));
    // Assigned last, so a failed read or unpacking leaves the caller's buffer as it was.
    bundle = std::move(file);
    return kOk;
  });
}

Status osr_writeMSROOTSFile(TOKEN_CONTEXT& token, ByteView bundle) {
  return TraceScope(kModule).run([&] {
    Buffer file;
    TRY(osr_compressData(bundle, file));
    // Dropped after the compression, whose failure changes nothing on the card, but before the
    // first card command, so that a write that breaks off cannot leave the old list in the cache.
    forgetMsRoots(token);
    TRY(osr_CREATE_DF(token, kMscpDir, kDirTypeUser));
    TRY(allowStatus(kErrAlreadyExists,
                    osr_CREATE_EF(token, kMscpDir, kMsRootsName, file.size(), kEveryoneReadUserWrite)));
    return osr_WRITE_BY_NAME(token, kMscpDir, kMsRootsName, file);
  });
}

void forgetMsRoots(TOKEN_CONTEXT& token) {
  for (size_t index = 0; cacheHas(token.publicCache, entryKey(index)); ++index) {
    cacheClear(token.publicCache, entryKey(index));
  }
}

Status osr_MSROOTS_handle(ByteView certificate, EngineHandle& handle) {
  DigestBytes digest;
  TRY(cryptoHash(cryptoAlgSha256, {certificate}, digest));
  // The first three bytes of the digest make the handle. A digest that begins 34 12 07 gives a low
  // part of 0x1234 and a key spec of 7, wherever the certificate stands in the bundle.
  ByteReader in(digest.view());
  const uint16_t low = in.u16le();
  handle = makeHandle(kObjRootCertificate, static_cast<KeySpec>(in.u8()), low);
  return kOk;
}

Status osr_MSROOTS_Read(TOKEN_CONTEXT& token, ValueList& handles) {
  return TraceScope(kModule).run([&] {
    Vector<Buffer> roots;
    TRY(loadRoots(token, roots));
    return listHandlesMSROOTS(roots, handles);
  });
}

Status osr_MSROOTS_GetCert(TOKEN_CONTEXT& token, EngineHandle handle, Buffer& certificate) {
  const TraceScope trace(kModule);
  trace.hex("handle", handle);
  return trace.run([&] {
    Vector<Buffer> roots;
    TRY(loadRoots(token, roots));
    for (Buffer& root : roots) {
      EngineHandle candidate = 0;
      TRY(osr_MSROOTS_handle(root, candidate));
      if (candidate != handle) continue;
      certificate = std::move(root);
      return kOk;
    }
    return CKR_OBJECT_HANDLE_INVALID;
  });
}

Status osr_MSROOTS_AddCerts(TOKEN_CONTEXT& token, std::span<const ByteView> certificates) {
  return TraceScope(kModule).run([&] {
    Bundle bundle;
    TRY(readBundle(token, bundle));
    for (const ByteView certificate : certificates) {
      // What was just added is compared too, so a certificate that is given twice in one call is
      // stored once.
      if (!holds(bundle, certificate)) TRY(bundle.certificates.pushBack(certificate));
    }
    return writeBundle(token, bundle.certificates);
  });
}

Status osr_MSROOTS_AddCert(TOKEN_CONTEXT& token, ByteView certificate) {
  return osr_MSROOTS_AddCerts(token, {&certificate, 1});
}

// The new file is made from the old one, not from the cache, which lacks what could not be parsed.
Status osr_MSROOTS_DeleteCert(TOKEN_CONTEXT& token, ByteView certificate) {
  return TraceScope(kModule).run([&] {
    Bundle bundle;
    TRY(readBundle(token, bundle));
    // remove_if moves the certificates to keep to the front and returns the leftover tail. An
    // empty tail means no match, otherwise the tail's start is the end of what is written back.
    const auto gone =
        std::ranges::remove_if(bundle.certificates, [&](ByteView other) { return equalBytes(other, certificate); });
    return gone.empty() ? kOk : writeBundle(token, {bundle.certificates.begin(), gone.begin()});
  });
}

Status osr_MSROOTS_DeleteCert2(TOKEN_CONTEXT& token, EngineHandle handle) {
  const TraceScope trace(kModule);
  trace.hex("handle", handle);
  return trace.run([&] {
    Buffer certificate;
    const Status rv = osr_MSROOTS_GetCert(token, handle, certificate);
    // The lookup may have used the cache, so the deletion goes by the certificate's bytes and
    // reads the file afresh. An unknown handle counts as already deleted.
    return rv == kOk ? osr_MSROOTS_DeleteCert(token, certificate) : allowStatus(CKR_OBJECT_HANDLE_INVALID, rv);
  });
}

}  // namespace vornik
