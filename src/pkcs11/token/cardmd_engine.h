// The second table of a card engine: its operations in the terms of the minidriver interface.
#pragma once

#include <cstdint>
#include <string_view>

#include "pkcs11/token/engine.h"
#include "tool/base/buffer.h"

namespace vornik {

struct PkcsToken;

// The name of a card file or directory: up to 8 lower-case characters. The root directory has the empty name.
inline constexpr size_t kMaxFileName = 8;
using FileName = FixedString<kMaxFileName + 1>;

// Whether a caller of the minidriver interface may use `c` in such a name. Neither separator is among them.
constexpr bool isFileNameCharacter(char c) {
  return static_cast<uint8_t>(c) >= ' ' && std::string_view(R"("*/:<>?\|)").find(c) == std::string_view::npos;
}

// The files that the minidriver interface gives a meaning.
inline constexpr std::string_view kRootDir;
inline constexpr std::string_view kMscpDir = "mscp";
inline constexpr std::string_view kCardIdName = "cardid";
inline constexpr std::string_view kCardCfName = "cardcf";
inline constexpr std::string_view kCardAppsName = "cardapps";
inline constexpr std::string_view kCmapFileName = "cmapfile";
inline constexpr std::string_view kMsRootsName = "msroots";

// CARD_FILE_ACCESS_CONDITION, as MD cards store it too.
enum FileAccess : uint8_t {
  kEveryoneReadUserWrite = 1,
  kUserWriteExecute = 2,
  kEveryoneReadAdminWrite = 3,
  kUnknownAccess = 4,
  kUserReadWrite = 5,
  kAdminReadWrite = 6,
};

// The contents of such a file must stay out of the cache on disk.
constexpr bool isPrivateAccess(FileAccess access) {
  return access != kEveryoneReadUserWrite && access != kEveryoneReadAdminWrite;
}

struct CardFileInfo {
  size_t size = 0;
  FileAccess access = kUnknownAccess;
};

struct FreeSpace {
  uint32_t bytesAvailable = 0;
  uint32_t containersAvailable = 0;
  uint32_t maxContainers = 0;
};

// 1 is the user, 2 the administrator, 3 to 7 the further roles.
using PinId = uint32_t;

// What decides which PIN a new key needs.
struct NewKeyRequest {
  bool signature = false;
  size_t bits = 0;
  uint8_t containerIndex = 0;
  PinId pinId = 0;
};

// A session key for the card. Without a blob type it stands for the card's shared key.
struct SessionKeyImport {
  uint8_t containerIndex = 0;
  std::wstring_view blobType;
  std::wstring_view algorithm;
  ByteView input;
  uint32_t flags = 0;
};

enum class SyncDirection { kSave = 0, kRestore = 1 };

// A property getter sets `length` to the size of the value, and copies the value unless `out.data()` is null.
struct CARDMD_ENGINE {
  Status (*getFileInfo)(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, CardFileInfo& info);
  Status (*readFile)(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, MutableBytes out);
  // Each name is followed by a NUL.
  Status (*enumFiles)(TOKEN_CONTEXT& token, std::string_view dir, Buffer& names);
  Status (*enumDirs)(TOKEN_CONTEXT& token, Buffer& names);
  Status (*getProperty)(TOKEN_CONTEXT& token, std::wstring_view name, uint32_t flags, MutableBytes out, size_t& length);
  Status (*setProperty)(TOKEN_CONTEXT& token, std::wstring_view name, uint32_t flags, ByteView data);
  Status (*getKeyHandle)(TOKEN_CONTEXT& token, uint8_t index, bool signature, EngineHandle& handle, PinId* pinId);
  Status (*getCertHandle)(TOKEN_CONTEXT& token, uint8_t index, bool signature, EngineHandle& handle);
  Status (*getFreeSpace)(TOKEN_CONTEXT& token, FreeSpace& space);
  Status (*getContainerProperty)(TOKEN_CONTEXT& token, uint8_t index, std::wstring_view name, MutableBytes out,
                                 size_t& length);
  Status (*setContainerProperty)(TOKEN_CONTEXT& token, uint8_t index, std::wstring_view name, ByteView data);
  Status (*getNumRoles)(TOKEN_CONTEXT& token, uint32_t& count);
  Status (*getRoleAttemptsRemaining)(TOKEN_CONTEXT& token, PinId pinId, int& tries);
  Status (*writeFile)(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, ByteView data);
  Status (*createDir)(TOKEN_CONTEXT& token, std::string_view dir, bool adminOnly);
  Status (*deleteDir)(TOKEN_CONTEXT& token, std::string_view dir);
  Status (*createFile)(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, const CardFileInfo& info,
                       ByteView initialData);
  Status (*deleteFile)(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file);
  Status (*loginPin)(PkcsToken& token, PinId pinId, ByteView pin, bool prompt);
  Status (*needUpdateTransaction)(TOKEN_CONTEXT& token, bool& need);
  Status (*getVersion)(TOKEN_CONTEXT& token, uint32_t& version);
  Status (*generateSessionPin)(TOKEN_CONTEXT& token, PinId pinId, ByteView pin, MutableBytes out, size_t& length);
  Status (*loginSessionPin)(TOKEN_CONTEXT& token, PinId pinId, ByteView sessionPin);
  Status (*getNeededLoginPin)(TOKEN_CONTEXT& token, const NewKeyRequest& request, PinId& needed);
  Status (*importSessionKey)(TOKEN_CONTEXT& token, const SessionKeyImport& import, uint8_t& key);
  Status (*destroyKey)(TOKEN_CONTEXT& token, uint8_t key);
  Status (*getKeyProperty)(TOKEN_CONTEXT& token, uint8_t key, std::wstring_view name, MutableBytes out, size_t& length);
  Status (*setKeyProperty)(TOKEN_CONTEXT& token, uint8_t key, std::wstring_view name, ByteView data);
  Status (*processEncData)(TOKEN_CONTEXT& token, uint8_t key, std::wstring_view function, ByteView data,
                           MutableBytes out, size_t& length);
  Status (*supportChangeRetryCount)(TOKEN_CONTEXT& token, PinId pinId, uint32_t retryCount, bool& support);
  Status (*supportAlgId)(TOKEN_CONTEXT& token, uint32_t algId, bool& support);
  Status (*sync)(TOKEN_CONTEXT& token, SyncDirection direction);
};

}  // namespace vornik
