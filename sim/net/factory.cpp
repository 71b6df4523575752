#include "sim/net/factory.h"

#include "sim/common/bytes.h"

namespace sim::net {
namespace {

constexpr size_t kMarkerSize = 6;
constexpr size_t kApplicationNameSize = 8;

// A PKCS#7 SignedData without certificates.
constexpr std::string_view kNoRoots =
    "3025 0609 2A864886F70D010702 A018 3016 020101 3100 300B 0609 2A864886F70D010701 A000 3100";

FileSystem factoryFiles(const Bytes& cardId) {
  FileSystem files;
  files.createFile(kCardIdFile, {kAdminWritable, cardId}, kAdminBit);
  files.createFile(kMarkerFile, {kUserWritable, Bytes(kMarkerSize)}, kAdminBit);
  files.createFile("cardapps", {kUserWritable, paddedTo(bytesOf("mscp"), kApplicationNameSize)}, kAdminBit);
  files.createDirectory("mscp", kUserWritable, kAdminBit);
  files.createFile("mscp\\cmapfile", {kUserWritable, {}}, kAdminBit);
  files.createFile("mscp\\msroots", {kUserWritable, fromHex(kNoRoots)}, kAdminBit);
  return files;
}

}  // namespace

Service personalise(const Model& model, const Credentials& credentials, const Bytes& cardId) {
  return {.model = model,
          .roles = Roles(bytesOf(kFactoryPin), factoryAdminKey()),
          .sessionKeys = SessionKeys(credentials.sharedKey),
          .storage = {.files = factoryFiles(cardId), .containers = Containers(static_cast<size_t>(model.containers))}};
}

}  // namespace sim::net
