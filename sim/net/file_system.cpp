/*
 * Keeps files in a map of directories, in which the root is one more entry, made by the
 * constructor. A path is split into directory and name, the names are looked up or checked, the
 * access rights are compared with the roles logged in, and only then does anything change, so a
 * refused call leaves the files as they were. list, file and memoryUsed check no rights.
 */
#include "sim/net/file_system.h"

#include <algorithm>

#include "sim/net/exception.h"

namespace sim::net {
namespace {

constexpr const char* kRoot = "";
constexpr std::string_view kDirectoryListName = "root";
constexpr char kSeparator = '\\';

constexpr std::ptrdiff_t kMaxNameLength = 8;
constexpr size_t kMaxDirectories = 16;
constexpr size_t kMaxFilesInDirectory = 255;
constexpr size_t kEntryOverhead = 32;

struct Path {
  std::string directory;
  std::string name;
};

// Only the first separator divides: mscp\cmapfile gives mscp and cmapfile, while a\b\c gives a and
// b\c, a name that checkName refuses when a file is created.
Path split(std::string_view path) {
  const size_t separator = path.find(kSeparator);
  if (separator == std::string_view::npos) return {kRoot, std::string(path)};
  demand(separator != 0, kBadArgument, "path starts with a separator");
  return {std::string(path.substr(0, separator)), std::string(path.substr(separator + 1))};
}

// In UTF-8 the second and later bytes of a character have the form 10xxxxxx. They are passed over,
// so an accented letter of two bytes counts once towards the length of a name.
bool startsCharacter(char byte) { return (static_cast<uint8_t>(byte) & 0xC0) != 0x80; }

void checkName(std::string_view name) {
  const std::ptrdiff_t length = std::ranges::count_if(name, startsCharacter);
  demand(length >= 1 && length <= kMaxNameLength, kBadArgument, "bad name length");
  demand(std::ranges::none_of(name, [](char c) { return c == kSeparator || c == '\0'; }), kBadArgument, "bad name");
}

auto& directoryIn(auto& directories, const std::string& name) {
  demand(directories.contains(name), kDirectoryNotFound, "no such directory");
  return directories.at(name);
}

// A missing directory and a missing file are refused with different exceptions, so the directory
// is looked up first.
auto& fileIn(auto& directories, const Path& path) {
  auto& files = directoryIn(directories, path.directory).files;
  demand(files.contains(path.name), kFileNotFound, "no such file");
  return files.at(path.name);
}

std::vector<std::string> namesIn(const auto& entries) {
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries) {
    if (name != kRoot) names.push_back(name);
  }
  return names;
}

}  // namespace

std::string pathOf(std::string_view directory, std::string_view name) {
  return directory.empty() ? std::string(name) : std::string(directory) + kSeparator + std::string(name);
}

AccessControl AccessControl::parse(ByteView bytes) {
  const auto known = [](uint8_t rights) { return (rights & ~(kRead | kWrite | kExecute)) == 0; };
  demand(bytes.size() == 3 && std::ranges::all_of(bytes, known), kBadArgument, "bad access-control bytes");
  return {bytes[0], bytes[1], bytes[2]};
}

void AccessControl::require(uint8_t right, RoleSet loggedIn) const {
  // Rights add up over the roles logged in. On a kAdminWritable file a user has 4 | 4 = 4, which
  // lacks kWrite (2); with the admin logged in as well it is 4 | 4 | 6 = 6, which has it.
  uint8_t rights = everyone;
  if ((loggedIn & kUserBit) != 0) rights |= user;
  if ((loggedIn & kAdminBit) != 0) rights |= admin;
  demand((rights & right) != 0, kUnauthorized, "access denied");
}

FileSystem::FileSystem() { directories_[kRoot].access = kUserWritable; }

void FileSystem::createDirectory(const std::string& name, AccessControl access, RoleSet loggedIn) {
  checkName(name);
  const Directory& root = directories_.at(kRoot);
  root.access.require(kWrite, loggedIn);
  // Directories and root files share one set of names, which createFile guards from its side. The
  // name root is reserved because list takes it as the request for the directories.
  demand(name != kDirectoryListName && !directories_.contains(name) && !root.files.contains(name), kIoFailure,
         "name taken");
  // namesIn leaves out the root, so the limit is 16 directories besides it.
  demand(namesIn(directories_).size() < kMaxDirectories, kOutOfMemory, "too many directories");
  directories_[name].access = access;
}

void FileSystem::deleteDirectory(const std::string& name, RoleSet loggedIn) {
  checkName(name);
  const Directory& directory = directoryIn(directories_, name);
  directory.access.require(kWrite, loggedIn);
  demand(directory.files.empty(), kIoFailure, "directory not empty");
  directories_.erase(name);
}

void FileSystem::createFile(std::string_view path, File file, RoleSet loggedIn) {
  const auto [parent, name] = split(path);
  checkName(name);
  Directory& directory = directoryIn(directories_, parent);
  directory.access.require(kWrite, loggedIn);
  demand(!directory.files.contains(name) && !(parent == kRoot && directories_.contains(name)), kIoFailure,
         "name taken");
  demand(directory.files.size() < kMaxFilesInDirectory, kOutOfMemory, "too many files");
  directory.files.emplace(name, std::move(file));
}

void FileSystem::deleteFile(std::string_view path, RoleSet loggedIn) {
  // Deleting needs the write right on the file itself, not on its directory as creating does. The
  // lookup also proves that the parent exists, which the at below relies on.
  file(path).access.require(kWrite, loggedIn);
  const auto [parent, name] = split(path);
  directories_.at(parent).files.erase(name);
}

const Bytes& FileSystem::read(std::string_view path, RoleSet loggedIn) const {
  const File& found = file(path);
  found.access.require(kRead, loggedIn);
  return found.data;
}

void FileSystem::write(std::string_view path, const Bytes& data, RoleSet loggedIn) {
  File& found = fileIn(directories_, split(path));
  found.access.require(kWrite, loggedIn);
  found.data = data;
}

std::vector<std::string> FileSystem::list(const std::string& directory) const {
  if (directory == kDirectoryListName) return namesIn(directories_);
  return namesIn(directoryIn(directories_, directory).files);
}

const File& FileSystem::file(std::string_view path) const { return fileIn(directories_, split(path)); }

// The root counts as a directory too: with one more directory and a single file of 10 bytes the
// sum is 32 + 32 + 32 + 10 = 106.
size_t FileSystem::memoryUsed() const {
  size_t used = 0;
  for (const auto& [directoryName, directory] : directories_) {
    used += kEntryOverhead;
    for (const auto& [name, entry] : directory.files) used += kEntryOverhead + entry.data.size();
  }
  return used;
}

}  // namespace sim::net
