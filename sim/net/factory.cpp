/*
 * Assembles a new card's service from its model, credentials and card ID: the starting files, the
 * factory PIN and admin key, the shared key for the session keys and the model's number of
 * containers, all empty.
 */
#include "sim/net/factory.h"

#include "sim/common/bytes.h"
#include "sim/common/factory_files.h"

namespace sim::net {
namespace {

FileSystem factoryFiles(const Bytes& cardId) {
  FileSystem files;
  files.createFile(kCardIdFile, {kAdminWritable, cardId}, kAdminBit);
  files.createFile(kMarkerFile, {kUserWritable, factoryCardCache()}, kAdminBit);
  files.createFile("cardapps", {kUserWritable, factoryCardApps()}, kAdminBit);
  // The directory has to come before its two files, as createFile refuses a path whose directory
  // is missing.
  files.createDirectory("mscp", kUserWritable, kAdminBit);
  files.createFile("mscp\\cmapfile", {kUserWritable, {}}, kAdminBit);
  files.createFile("mscp\\msroots", {kUserWritable, factoryRootCertificates()}, kAdminBit);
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
