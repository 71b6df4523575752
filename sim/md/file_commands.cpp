// Selecting, reading, updating, creating and deleting elementary files.

#include <algorithm>
#include <utility>

#include "sim/common/bytes.h"
#include "sim/common/tlv.h"
#include "sim/md/commands.h"

namespace sim::md {
namespace {

constexpr Tag kParametersTag = 0x62;
constexpr Tag kSizeTag = 0x81;
constexpr Tag kDescriptorTag = 0x82;
constexpr Tag kIdTag = 0x83;
constexpr Tag kLifeCycleTag = 0x8A;

constexpr uint8_t kTransparentFile = 0x01;
constexpr uint8_t kDedicatedFile = 0x38;
constexpr uint8_t kOperational = 0x05;

constexpr size_t kMaxFileSize = 0x7FFF;  // an offset has 15 bits

FileId currentFileId(const State& state) { return valueOrRefuse(state.selection.currentFile, sw::kNoCurrentFile); }

File& currentFile(State& state, const Command& command, Access access) {
  File& file = state.files.at(currentFileId(state));
  state.requireAccess(command, file.rules, access);
  return file;
}

// What lies behind the offset that P1 and P2 give.
std::span<uint8_t> addressedBytes(File& file, const Command& command) {
  require(command.parameters() <= file.contents.size(), sw::kWrongOffset);
  return std::span(file.contents).subspan(command.parameters());
}

Bytes describe(FileId id, const File& file) {
  return join({tlv(kSizeTag, bigEndian(file.contents.size(), 2)), tlvByte(kDescriptorTag, kTransparentFile),
               tlv(kIdTag, bigEndian(id, 2)), tlvByte(kLifeCycleTag, kOperational), file.rules.encode()});
}

Bytes describeMasterFile() {
  return join({tlvByte(kDescriptorTag, kDedicatedFile), tlv(kIdTag, bigEndian(file::kMaster, 2))});
}

}  // namespace

Answer selectFile(State& state, const Command& command) {
  require(command.data.size() == sizeof(FileId), sw::kWrongLength);
  const auto id = static_cast<FileId>(fromBigEndian(command.data));
  require(id == file::kMaster || state.files.contains(id), sw::kFileNotFound);
  state.selection.currentFile = id != file::kMaster ? std::optional(id) : std::nullopt;
  return {};
}

Answer selectFileWithParameters(State& state, const Command& command) {
  selectFile(state, command);
  const std::optional<FileId> id = state.selection.currentFile;
  return {tlv(kParametersTag, id ? describe(*id, state.files.at(*id)) : describeMasterFile())};
}

Answer readBinary(State& state, const Command& command) {
  const size_t wanted = valueOrRefuse(command.le, sw::kWrongLength);
  const ByteView available = addressedBytes(currentFile(state, command, Access::kReadFile), command);
  if (available.size() < wanted) return {bytesOf(available), sw::kEndOfFile};
  return {bytesOf(available.first(wanted))};
}

Answer updateBinary(State& state, const Command& command) {
  const std::span<uint8_t> room = addressedBytes(currentFile(state, command, Access::kUpdateFile), command);
  require(!command.data.empty() && command.data.size() <= room.size(), sw::kWrongLength);
  std::ranges::copy(command.data, room.begin());
  return {};
}

Answer createFile(State& state, const Command& command) {
  const TlvList parameters = TlvList(command.data).inside(kParametersTag);
  const FileId id = parameters.word(kIdTag);
  File file{Bytes(parameters.word(kSizeTag)), AccessRules::parse(parameters)};
  require(parameters.byte(kDescriptorTag) == kTransparentFile && parameters.byte(kLifeCycleTag) == kOperational &&
              file.contents.size() <= kMaxFileSize,
          sw::kWrongData);

  // A host that finds no cache marker puts one in place before anybody can log in.
  if (id != file::kCardCache) state.requireCondition(command, condition::kUserOrAdmin);
  require(id != file::kMaster && !state.files.contains(id), sw::kAlreadyExists);
  state.requireMemory(file.footprint());
  state.files.emplace(id, std::move(file));
  state.selection.currentFile = id;
  return {};
}

Answer deleteFile(State& state, const Command& command) {
  require(command.data.empty(), sw::kWrongLength);
  const FileId id = currentFileId(state);
  state.requireAccess(command, state.files.at(id).rules, Access::kDelete);
  state.files.erase(id);
  state.selection.currentFile.reset();
  return {};
}

}  // namespace sim::md
