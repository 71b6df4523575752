// The files in which a card describes itself, read and written through the token caches.
#pragma once

#include "ostrel/engine/config_format.h"
#include "pkcs11/reader/config_block.h"
#include "pkcs11/token/token.h"
#include "tool/trace/trace.h"

namespace vornik {

struct ATT_NODE;

inline constexpr TraceModule kConfigModule{"osr_Config"};

// A .NET card fills max_containers and readOnly alone, and is not written.
Status osr_readCardProps(TOKEN_CONTEXT& token, CARD_PROPS& props);
Status osr_writeCardProps(TOKEN_CONTEXT& token, const CARD_PROPS& props);
// CKR_TOKEN_WRITE_PROTECTED for a read-only card.
Status osr_requireWritable(TOKEN_CONTEXT& token);
// The read-only byte. CKR_FUNCTION_FAILED unless the card is of kCardTypeJava7.
Status osr_getCardProperty(TOKEN_CONTEXT& token, uint8_t& readOnly);

// Answers `attribute` from the configuration file of an MD card. kErrNotFound when there is no such file or entry;
// CKR_FUNCTION_FAILED for a file of another version.
Status osrmd_readCFGData(TOKEN_CONTEXT& token, ATT_NODE& attribute);
// The same for a value with a default: fails only when the card could not be asked.
Status osr_findConfiguredValue(TOKEN_CONTEXT& token, ATT_NODE& attribute, bool& found);

// kErrNotFound for a card without the file, as every .NET card is.
Status osr_getPropertyEx(TOKEN_CONTEXT& token, PROPERTY_FILE& properties);
Status osr_setPropertyEx(TOKEN_CONTEXT& token, const PROPERTY_FILE& properties);

// Which commands need secure messaging: a byte for the card as a whole, then pairs of conditions for the contact and
// the contactless interface. Zeros for a card without the file.
using SmacInfo = ByteArray<32>;
Status osr_GetSMACInfo(TOKEN_CONTEXT& token, SmacInfo& info);

// Only a token with a touch sensor has one; kErrNotFound for any other card.
using KeyContainerConfig = ByteArray<3>;
Status osr_getKeyContainerConfig(TOKEN_CONTEXT& token, KeyContainerConfig& config);
bool osr_hasKeyContainerConfig(TOKEN_CONTEXT& token);

// The configuration block of the USB token that holds the card; empty when it has none.
Status osr_fs_getCfgBlock(TOKEN_CONTEXT& token, CfgBlock& block);

}  // namespace vornik
