// The commands that the reader chip of a USB token answers.
#pragma once

#include "pkcs11/reader/config_block.h"

namespace vornik {

struct FirmwareRecord;
struct TOKEN_CONTEXT;

// The firmware record as the chip gives it and the cache keeps it.
using FirmwareBytes = ByteArray<8>;
FirmwareRecord fwRecordDecode(const FirmwareBytes& bytes);
FirmwareBytes fwRecordEncode(const FirmwareRecord& record);

// A control call with our vendor code. `length` is that of the answer.
Status tokenVendorCommand(TOKEN_CONTEXT& token, uint32_t command, ByteView data, MutableBytes out, size_t& length);
// Fills all of `out`, which is shorter than 255 bytes. CKR_DEVICE_ERROR when the chip refuses or answers short.
Status tokenReaderCommand(TOKEN_CONTEXT& token, uint8_t instruction, uint16_t selector, MutableBytes out);

// Both fill the token's firmware record, once: from the chip, or from the reader's product id and firmware text. That
// text also holds the `build`.
Status tokenReadFwRecord(TOKEN_CONTEXT& token);
Status tokenReadReaderFwInfo(TOKEN_CONTEXT& token, uint32_t* build = nullptr);
// 0 when neither the cache, the chip nor the firmware text knows it.
uint32_t tokenReadFwBuild(TOKEN_CONTEXT& token);

// CKR_FUNCTION_FAILED for a token of a generation without a block. A block that the chip refuses is empty.
Status tokenReadCfgBlock(TOKEN_CONTEXT& token, CfgBlock& block);
// The same through the reader's escape control. A failure leaves the block empty.
Status tokenReadCfgBlockEscape(TOKEN_CONTEXT& token, CfgBlock& block);

}  // namespace vornik
