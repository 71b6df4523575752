// The files that every MD card has at a fixed id. All files lie directly under the applet's root.
#pragma once

#include <string_view>

#include "tool/pcsc/card_path.h"

namespace vornik {

inline constexpr uint16_t kMasterFileId = 0x3F00;

inline constexpr SCARD_PATH kPathCardProps = cardPathInit(0x0001);
inline constexpr SCARD_PATH kPathContainersInfo = cardPathInit(0x0002);
inline constexpr SCARD_PATH kPathPinInfo = cardPathInit(0x0003);
inline constexpr SCARD_PATH kPathPinPolicy = cardPathInit(0x0004);
inline constexpr SCARD_PATH kPathStaticKeys = cardPathInit(0x0005);
inline constexpr SCARD_PATH kPathContactless = cardPathInit(0x0010);
inline constexpr SCARD_PATH kPathSmCapability = cardPathInit(0x0011);
inline constexpr SCARD_PATH kPathPropertyFile = cardPathInit(0x0012);
inline constexpr SCARD_PATH kPathPinLinks = cardPathInit(0x0021);
inline constexpr SCARD_PATH kPathKeyContainerConfig = cardPathInit(0x0022);
inline constexpr SCARD_PATH kPathConfigFile = cardPathInit(0x0025);
inline constexpr SCARD_PATH kPathNewCardId = cardPathInit(0x0026);  // from applet 4.4 on
inline constexpr SCARD_PATH kPathFileDir = cardPathInit(0x0101);
inline constexpr SCARD_PATH kPathDirDir = cardPathInit(0x0102);
inline constexpr SCARD_PATH kPathCardId = cardPathInit(0x0201);
inline constexpr SCARD_PATH kPathCardCf = cardPathInit(0x0202);
inline constexpr SCARD_PATH kPathCardApps = cardPathInit(0x0203);
inline constexpr SCARD_PATH kPathCmapFile = cardPathInit(0x0204);

constexpr uint16_t fileIdOf(const SCARD_PATH& path) { return path.data.front(); }

// The fixed id of "cardid", "cardcf", "cardapps" and "cmapfile"; 0 for any other name.
uint16_t osr_cardFileNameToId(std::string_view name);

}  // namespace vornik
