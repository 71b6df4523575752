#include "ostrel/files/card_paths.h"

#include "pkcs11/token/cardmd_engine.h"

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
  const auto* const file = std::ranges::find(kFixedFiles, name, &FixedFile::name);
  return file != std::end(kFixedFiles) ? file->id : 0;
}

}  // namespace vornik
