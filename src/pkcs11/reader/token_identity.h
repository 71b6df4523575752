// Which USB token a card sits in, if any. Hardware that cannot be identified reads as zeros.
#pragma once

#include "pkcs11/reader/config_block.h"
#include "tool/base/format.h"

namespace vornik {

struct TOKEN_CONTEXT;

// Makes the token's firmware record available, from the public cache or the device.
Status cardLoadFwRecord(TOKEN_CONTEXT& token);
// The value of one entry (empty when there is none), or with kCfgWholeBlock the whole block.
Status cardLoadCfgBlock(TOKEN_CONTEXT& token, uint8_t tag, CfgBlock& out);

// The generation of the token.
inline constexpr uint32_t kTokenUnidentified = 0x01;
inline constexpr uint32_t kTokenSeries7OrLater = 0x02;
inline constexpr uint32_t kTokenBeforeSeries6 = 0x04;
inline constexpr uint32_t kTokenEarlySeries6 = 0x08;
inline constexpr uint32_t kTokenEarlySeries7 = 0x10;
inline constexpr uint32_t kTokenHasCfgBlock = 0x20;
uint32_t tokenFlags(TOKEN_CONTEXT& token);

ByteArray<4> tokenGetHwInfo(TOKEN_CONTEXT& token);
uint16_t tokenGetHwVersion(TOKEN_CONTEXT& token);
uint16_t tokenGetFwVersion(TOKEN_CONTEXT& token);
// The last two as operations of an engine. They always succeed.
Status cardGetTokenHW(TOKEN_CONTEXT& token, uint16_t& version);
Status cardGetTokenFW(TOKEN_CONTEXT& token, uint16_t& version);

// Empty when the token has none, or it cannot be loaded.
CfgBlock tokenGetCfgBlockData(TOKEN_CONTEXT& token);

// "Token ..." with its versions, or "N/A".
using TokenDescription = FixedString<64>;
TokenDescription tokenGetDescription(TOKEN_CONTEXT& token);

}  // namespace vornik
