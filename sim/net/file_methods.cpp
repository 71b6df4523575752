// The methods about files and directories.
#include "sim/common/bytes.h"
#include "sim/net/methods.h"

namespace sim::net {
namespace {

// The largest size that fits the two bytes getFileProperties has for it.
constexpr size_t kMaxFileSize = 0xFFFF;

Result getFiles(Service& service, const Arguments& arguments) { return service.storage.files.list(arguments.text(0)); }

// Needs no login, as FileSystem::file skips the access check. The answer is five bytes: a file
// with kUserWritable access and 300 bytes of data gives 6 6 4 44 1, the size being little-endian.
Result getFileProperties(Service& service, const Arguments& arguments) {
  const File& file = service.storage.files.file(arguments.text(0));
  return join({Bytes{file.access.admin, file.access.user, file.access.everyone}, littleEndian(file.data.size(), 2)});
}

// A limit of 0 asks for the whole file.
Result readFile(Service& service, const Arguments& arguments) {
  demand(arguments.integer(1) >= 0, kBadArgument, "negative length");
  const auto limit = static_cast<size_t>(arguments.integer(1));
  Bytes data = service.storage.files.read(arguments.text(0), service.roles.loggedIn());
  // A limit beyond the end is no error: a limit of 10 on a file of 4 bytes gives 4 bytes.
  if (limit != 0 && limit < data.size()) data.resize(limit);
  return data;
}

// The freshness marker stays writable on a read-only card, where PINs still change.
Result writeFile(Service& service, const Arguments& arguments) {
  // The exemption goes by the exact path and lifts only this check; the file's own access rights
  // still apply in write.
  if (arguments.text(0) != kMarkerFile) service.requireWritable();
  demand(arguments.bytes(1).size() <= kMaxFileSize, kOutOfMemory, "file too large");
  service.storage.files.write(arguments.text(0), arguments.bytes(1), service.roles.loggedIn());
  return {};
}

Result createFile(Service& service, const Arguments& arguments) {
  service.requireWritable();
  // The sign is checked before the cast, which would turn -1 into a huge size, and the limit
  // before Bytes(size) allocates the contents.
  demand(arguments.integer(2) >= 0, kBadArgument, "negative size");
  const auto size = static_cast<size_t>(arguments.integer(2));
  demand(size <= kMaxFileSize, kOutOfMemory, "file too large");
  // The new file has its full size from the start, filled with zeros; a later write replaces both
  // contents and size.
  File file{AccessControl::parse(arguments.bytes(1)), Bytes(size)};
  service.storage.files.createFile(arguments.text(0), std::move(file), service.roles.loggedIn());
  return {};
}

Result deleteFile(Service& service, const Arguments& arguments) {
  service.requireWritable();
  service.storage.files.deleteFile(arguments.text(0), service.roles.loggedIn());
  return {};
}

Result createDirectory(Service& service, const Arguments& arguments) {
  service.requireWritable();
  const AccessControl access = AccessControl::parse(arguments.bytes(1));
  service.storage.files.createDirectory(arguments.text(0), access, service.roles.loggedIn());
  return {};
}

Result deleteDirectory(Service& service, const Arguments& arguments) {
  service.requireWritable();
  service.storage.files.deleteDirectory(arguments.text(0), service.roles.loggedIn());
  return {};
}

}  // namespace

std::vector<Method> fileMethods() {
  using enum Type;
  // Each type list gives the arguments in the order in which the method reads them by index, so
  // the two have to change together: readFile takes text(0) and integer(1), hence kString, kInt.
  return {
      {0xE72B, "getFiles", getFiles, {kString}},
      {0xA01B, "getFileProperties", getFileProperties, {kString}},
      {0x744C, "readFile", readFile, {kString, kInt}},
      {0xF20E, "writeFile", writeFile, {kString, kArray}},
      {0xBEF1, "createFile", createFile, {kString, kArray, kInt}},
      {0x6E2B, "deleteFile", deleteFile, {kString}},
      {0xACE9, "createDirectory", createDirectory, {kString, kArray}},
      {0x9135, "deleteDirectory", deleteDirectory, {kString}},
  };
}

}  // namespace sim::net
