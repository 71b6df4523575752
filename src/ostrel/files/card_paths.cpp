#include "ostrel/files/card_paths.h"

#include "pkcs11/token/cardmd_engine.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

struct FixedFile {
  std::string_view name;
  uint16_t id;
};

constexpr FixedFile kFixedFiles[] = {
    {kCardIdName, fileIdOf(kPathCardId)},
    {kCardCfName, fileIdOf(kPathCardCf)},
    {kCardAppsName, fileIdOf(kPathCardApps)},
    {kCmapFileName, fileIdOf(kPathCmapFile)},
};

}  // namespace

uint16_t osr_cardFileNameToId(std::string_view name) {
  const FixedFile* const file = findRow(kFixedFiles, name, &FixedFile::name);
  return file ? file->id : 0;
}

}  // namespace vornik
