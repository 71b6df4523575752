#include "ostrel/engine/kept_values.h"

#include <algorithm>
#include <string_view>

namespace vornik {
namespace {

// The beginnings of the names, as the engine writes them.
constexpr std::string_view kKeptNames[] = {
    // Whether the card needs the channel, over which interface, and whether it can be trusted.
    "isFullSM",
    "ReaderCTL_",
    "app_ver",
    "app_params",
    "pQSize",
    "ecc_Exp_",
    // Which PIN a VERIFY names, whether it must travel in the channel, what it must be, and whether it must change.
    "globalPin",
    "isActivationRequired",
    "PinInfoData_",
    "osrPinPolicyAll",
    "fs_0003_",  // the PINs' types and flags
    "fs_0004_",  // their policies
    "fs_0012_",  // the property file: whether a contactless card is used without the channel, and the PINs' validity
    "fs_0021_",  // the links between PINs
    // The same on a .NET card: the service's version, which decides whether the card has PIN policies at all, and the
    // PINs' information, policies and whether they must change.
    "getVersion_data",
    "getCardProperty_07_",
    "getCardProperty_80_",
    "getCardProperty_FA_",
};

bool startsWithNoCase(std::string_view text, std::string_view start) {
  const auto lower = [](char letter) {
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter + 32) : letter;
  };
  return text.size() >= start.size() && std::ranges::equal(text.substr(0, start.size()), start, {}, lower, lower);
}

}  // namespace

bool osr_isKeptValue(const CacheKey& key) {
  return std::ranges::any_of(kKeptNames, [&](std::string_view name) { return startsWithNoCase(key.view(), name); });
}

TOKEN_CACHE& osr_cacheFor(TOKEN_CONTEXT& token, const CacheKey& key) {
  return osr_isKeptValue(key) ? ownCache(token) : token.publicCache;
}

}  // namespace vornik
