/*
 * Carries the file calls to the library, turning a path into the directory and name arguments it
 * expects and its output blocks into bytes or names. Single calls rely on the transaction that
 * `call` opens. The two compound ones, create-then-write and the counter update, hold an outer
 * transaction over their steps.
 */
#include "sim/provider/caller_heap.h"
#include "sim/provider/provider.h"

namespace sim {
namespace {

// The root directory is named by a null pointer.
char* directoryArgument(std::string& name) { return name.empty() ? nullptr : name.data(); }

// Splits at the first slash: "a/b" is file "b" in directory "a", and "b" alone lies in the root.
// It owns both strings, since the library wants writable pointers, so it has to outlive the call
// that uses them.
class Path {
 public:
  explicit Path(std::string_view path) : name_(path) {
    if (const size_t slash = path.find('/'); slash != std::string_view::npos) {
      directory_ = path.substr(0, slash);
      name_ = path.substr(slash + 1);
    }
  }

  char* directory() { return directoryArgument(directory_); }
  char* name() { return name_.data(); }

 private:
  std::string directory_;
  std::string name_;
};

// Each name ends with a NUL, and an empty one ends the list.
std::vector<std::string> splitNames(const Bytes& list) {
  std::vector<std::string> names;
  // "ab", NUL, "c", NUL, NUL gives "ab" and "c". A lone NUL gives no names, while a block without
  // the final NUL throws.
  for (auto start = list.begin();;) {
    const auto end = std::find(start, list.end(), 0);
    if (end == list.end()) throw std::length_error("a list of names has no end");
    if (end == start) return names;
    names.emplace_back(start, end);
    start = end + 1;
  }
}

}  // namespace

ResultCode Provider::createDirectory(std::string name, CARD_DIRECTORY_ACCESS_CONDITION access) {
  return call(&CARD_DATA::pfnCardCreateDirectory, name.data(), access);
}

ResultCode Provider::deleteDirectory(std::string name) { return call(&CARD_DATA::pfnCardDeleteDirectory, name.data()); }

ResultCode Provider::createFile(std::string_view path, DWORD size, CARD_FILE_ACCESS_CONDITION access) {
  Path file(path);
  return call(&CARD_DATA::pfnCardCreateFile, file.directory(), file.name(), size, access);
}

ResultCode Provider::writeFile(std::string_view path, Input contents) {
  Path file(path);
  // Empty contents go as a null pointer with size 0.
  return call(&CARD_DATA::pfnCardWriteFile, file.directory(), file.name(), 0, contents.data(), contents.size());
}

ResultCode Provider::deleteFile(std::string_view path) {
  Path file(path);
  return call(&CARD_DATA::pfnCardDeleteFile, file.directory(), file.name(), 0);
}

Result<Bytes> Provider::readFile(std::string_view path) {
  Path file(path);
  BYTE* block = nullptr;
  DWORD size = 0;
  const ResultCode status = call(&CARD_DATA::pfnCardReadFile, file.directory(), file.name(), 0, &block, &size);
  // The block is taken only on success; after a failure the value is empty.
  return {status, status.ok() ? caller_heap::take(block, size) : Bytes()};
}

Result<CARD_FILE_INFO> Provider::fileInfo(std::string_view path) {
  Path file(path);
  // The version tells the library which layout of the record the caller has, so it is set before
  // the call.
  CARD_FILE_INFO info{CARD_FILE_INFO_CURRENT_VERSION};
  const ResultCode status = call(&CARD_DATA::pfnCardGetFileInfo, file.directory(), file.name(), &info);
  return {status, info};
}

Result<std::vector<std::string>> Provider::listFiles(std::string directory) {
  char* block = nullptr;
  DWORD size = 0;
  const ResultCode status = call(&CARD_DATA::pfnCardEnumFiles, directoryArgument(directory), &block, &size, 0);
  // Returns early because splitting the empty bytes of a failed call would throw.
  if (!status.ok()) return {status};
  return {status, splitNames(caller_heap::take(block, size))};
}

Result<CARD_FREE_SPACE_INFO> Provider::freeSpace() {
  CARD_FREE_SPACE_INFO info{CARD_FREE_SPACE_INFO_CURRENT_VERSION};
  const ResultCode status = call(&CARD_DATA::pfnCardQueryFreeSpace, 0, &info);
  return {status, info};
}

ResultCode Provider::putFile(std::string_view path, Input contents, CARD_FILE_ACCESS_CONDITION access) {
  // Keeps another program from getting in between the creation and the write.
  const Transaction transaction(*this);
  const ResultCode created = createFile(path, contents.size(), access);
  // An existing file is just overwritten and keeps its access condition, as `access` serves only
  // the creation. Any other failure ends here, before the write.
  return created.ok() || created == ERROR_FILE_EXISTS ? writeFile(path, std::move(contents)) : created;
}

ResultCode Provider::bump(Freshness counter) {
  // Reading, raising and writing back must be one step, or an increment by another program could
  // be lost.
  const Transaction transaction(*this);
  Result<Bytes> file = readFile(szCACHE_FILE);
  if (!file.ok()) return file.status;

  CARD_CACHE_FILE_FORMAT counters{};
  // Makes the copy below exact: a shorter file is filled up with zeros, a longer one is cut.
  file.value.resize(sizeof counters);
  std::memcpy(&counters, file.value.data(), sizeof counters);
  // Only the chosen counter changes; the rest of the record goes back as it was read. The counters
  // are unsigned and wrap to 0 after their highest value.
  switch (counter) {
    case Freshness::kPins: ++counters.bPinsFreshness; break;
    case Freshness::kContainers: ++counters.wContainersFreshness; break;
    case Freshness::kFiles: ++counters.wFilesFreshness; break;
  }
  return writeFile(szCACHE_FILE, Input::of(counters));
}

}  // namespace sim
