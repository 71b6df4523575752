#include "ostrel/objects/companion_files.h"

#include "ostrel/files/directories.h"
#include "ostrel/files/named_files.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/object_trace.h"
#include "tool/base/hex.h"

namespace vornik {
namespace {

constexpr std::string_view kPublicKeyKind = "puk";
constexpr std::string_view kPrivateKeyKind = "prk";
constexpr size_t kIndexDigits = 2;

constexpr std::string_view prefixFor(bool isPrivate) { return isPrivate ? kPrivatePrefix : kPublicPrefix; }

Status deleteCompanion(TOKEN_CONTEXT& token, const FileName& name) {
  return allowStatus(kErrNotFound, osr_DELETE(token, kP11Dir, name.view()));
}

}  // namespace

FileName objectFileName(std::string_view prefix, std::string_view kind, size_t index) {
  return FileName(prefix).append(kind).append(FileName::format("%02x", static_cast<unsigned>(index)).view());
}

Status osr_parseFileNameIndex(std::string_view name, size_t& index) {
  uint8_t value = 0;
  size_t count = 0;
  if (name.size() < kIndexDigits ||
      hexDecode(name.substr(name.size() - kIndexDigits), mutableBytesOf(value), count) != kOk || count != 1) {
    kTrace.message("Invalid file name index");
    return kErrInvalidData;
  }
  index = value;
  return kOk;
}

std::optional<size_t> indexOfListedFile(std::string_view name) {
  size_t index = 0;
  const Status rv = osr_parseFileNameIndex(name, index);
  if (rv == kOk) return index;
  kTrace.hex("rv", rv).message("Invalid file name - index,continue");
  return std::nullopt;
}

Status osr_getEmptyObjectName(TOKEN_CONTEXT& token, std::string_view prefix, FileName& name, size_t& index) {
  const TraceScope trace(kFormatModule);
  trace.str("pref1", prefix).str("pref2", kPublicKeyKind).dec("start_index", 0);
  return trace.run([&] {
    FILE_DIR files;
    TRY(osr_readFileDir(token, kP11Dir, files));
    if (files.size() == FILE_DIR::kCapacity) return CKR_DEVICE_MEMORY;

    index = 0;
    while (osr_findEF(files, kP11Dir, objectFileName(prefix, kPublicKeyKind, index).view())) ++index;
    name = objectFileName(prefix, kPublicKeyKind, index);
    trace.str("tName", name.view()).dec("*out_index", index);
    return kOk;
  });
}

Status computeObjectNameData(TOKEN_CONTEXT& token, bool isPrivate, std::optional<size_t>& containerIndex,
                             FileName& name) {
  size_t index = containerIndex.value_or(0);
  if (containerIndex) {
    name = objectFileName(prefixFor(isPrivate), kPublicKeyKind, index);
  } else {
    TRY(osr_getEmptyObjectName(token, prefixFor(isPrivate), name, index));
  }
  containerIndex = index;
  kTrace.dec("*cont_index", index).str("tName", name.view());
  return kOk;
}

FileName computeObjectNamePrivateKey(bool isPrivate, size_t containerIndex) {
  const FileName name = objectFileName(prefixFor(isPrivate), kPrivateKeyKind, static_cast<uint8_t>(containerIndex));
  kTrace.dec("cont_index", containerIndex).str("tName", name.view());
  return name;
}

Status osr_deleteP11PubKeyObject(TOKEN_CONTEXT& token, EngineHandle handle) {
  const TraceScope trace(kFormatModule);
  trace.hex("handle", handle);
  return trace.run([&] {
    std::optional<size_t> index = handleIndex(handle);
    for (const bool isPrivate : {false, true}) {
      FileName name;
      TRY(computeObjectNameData(token, isPrivate, index, name));
      TRY(deleteCompanion(token, name));
    }
    return kOk;
  });
}

Status osr_deleteP11PrivKeyObject(TOKEN_CONTEXT& token, EngineHandle handle) {
  const TraceScope trace(kFormatModule);
  trace.hex("handle", handle);
  return trace.run([&] {
    TRY(deleteCompanion(token, computeObjectNamePrivateKey(true, handleIndex(handle))));
    return deleteCompanion(token, computeObjectNamePrivateKey(false, handleIndex(handle)));
  });
}

}  // namespace vornik
