// Named files in a root and one level of directories, each with its access-control bytes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/card.h"
#include "sim/net/role.h"

namespace sim::net {

// Rights.
inline constexpr uint8_t kExecute = 0x01;
inline constexpr uint8_t kWrite = 0x02;
inline constexpr uint8_t kRead = 0x04;

struct AccessControl {
  uint8_t admin = 0;
  uint8_t user = 0;
  uint8_t everyone = 0;

  static AccessControl parse(ByteView bytes);
  void require(uint8_t right, RoleSet loggedIn) const;  // throws kUnauthorized
};

inline constexpr AccessControl kUserWritable{kRead | kWrite, kRead | kWrite, kRead};
inline constexpr AccessControl kAdminWritable{kRead | kWrite, kRead, kRead};

inline constexpr std::string_view kCardIdFile = "cardid";
inline constexpr size_t kCardIdSize = 16;
inline constexpr std::string_view kMarkerFile = "cardcf";

struct File {
  AccessControl access;
  Bytes data;
};

// A path is "directory\file", or a file's name alone in the root.
std::string pathOf(std::string_view directory, std::string_view name);

// Refusals are thrown.
class FileSystem {
 public:
  FileSystem();

  void createDirectory(const std::string& name, AccessControl access, RoleSet loggedIn);
  void deleteDirectory(const std::string& name, RoleSet loggedIn);
  void createFile(std::string_view path, File file, RoleSet loggedIn);
  void deleteFile(std::string_view path, RoleSet loggedIn);
  const Bytes& read(std::string_view path, RoleSet loggedIn) const;
  void write(std::string_view path, const Bytes& data, RoleSet loggedIn);  // the file takes the size of `data`

  // The files of a directory, the root being "". The name "root" lists the directories instead.
  std::vector<std::string> list(const std::string& directory) const;

  // Without an access check.
  const File& file(std::string_view path) const;

  size_t memoryUsed() const;

 private:
  struct Directory {
    AccessControl access;
    std::map<std::string, File> files;
  };

  std::map<std::string, Directory> directories_;
};

}  // namespace sim::net
