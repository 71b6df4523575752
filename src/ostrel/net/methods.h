// The remote methods of the card module service.
#pragma once

#include "ostrel/files/file_info.h"
#include "ostrel/net/marshaller.h"

namespace vornik::mscm {

// The limits apply to the whole request, so the margin has to cover the 18 bytes of header and the
// lengths before texts and arrays. A small call of 320 bytes leaves 302 for its arguments.
inline constexpr size_t kRequestMargin = 256;
inline constexpr size_t kSmallCall = 64 + kRequestMargin;
inline constexpr size_t kMediumCall = 512 + kRequestMargin;
inline constexpr size_t kLargeCall = 4096 + kRequestMargin;
// No request can exceed it, so the size check in osrnet_marshal passes every time.
inline constexpr size_t kAnySize = SIZE_MAX;  // it carries data

// An answer that carries a file: the largest file, behind the type and the length of its value.
inline constexpr size_t kFileAnswer = kMaxFileSize + 64;

// The result type must be the one the card sends, since a typed answer under another name is taken
// for an exception.
inline constexpr NetMethod kGetVersion{0xDEEC, kSmallCall, NetType::kString};
inline constexpr NetMethod kGetTriesCount{0x6D08, kSmallCall, NetType::kInt};
inline constexpr NetMethod kGetMaxTriesCount{0xFEAB, kSmallCall, NetType::kByte};
inline constexpr NetMethod kGetFreeMemory{0x1DB4, kSmallCall, NetType::kInt};
// osrnet_queryFreeSpace expects exactly three numbers: containers used, the most containers, and
// bytes available.
inline constexpr NetMethod kQueryFreeSpace{0x00E5, kSmallCall, NetType::kInts};
inline constexpr NetMethod kRoleLogout{0xC4E4, kSmallCall, NetType::kVoid};
inline constexpr NetMethod kGetFileProperties{0xA01B, kSmallCall, NetType::kBytes};
// The only row with an answer limit of its own; the others take kApduMaxAnswer.
inline constexpr NetMethod kReadFile{0x744C, kMediumCall, NetType::kBytes, kFileAnswer};
// Called with a property and flags of one byte each, which makes a request of 20 bytes.
inline constexpr NetMethod kGetCardProperty{0x8187, kSmallCall, NetType::kBytes};
inline constexpr NetMethod kAuthenticateEx{0x5177, kSmallCall, NetType::kBytes};
inline constexpr NetMethod kDeauthenticateEx{0xBD7B, kSmallCall, NetType::kVoid};
inline constexpr NetMethod kChangeAuthenticatorEx{0x9967, kMediumCall, NetType::kVoid};
inline constexpr NetMethod kGetChallengeEx{0xFA3B, kSmallCall, NetType::kBytes};
inline constexpr NetMethod kChangeReferenceData{0xE08A, kMediumCall, NetType::kVoid};
inline constexpr NetMethod kGetCAPIContainer{0x9B2E, kLargeCall, NetType::kBytes};
inline constexpr NetMethod kGetContainerProperty{0x279C, kLargeCall, NetType::kBytes};
inline constexpr NetMethod kGetFiles{0xE72B, kLargeCall, NetType::kStrings};
inline constexpr NetMethod kWriteFile{0xF20E, kAnySize, NetType::kVoid};
inline constexpr NetMethod kQueryKeySizes{0x5EE4, kSmallCall, NetType::kInts};
inline constexpr NetMethod kDeleteFile{0x6E2B, kMediumCall, NetType::kVoid};
inline constexpr NetMethod kDeleteCAPIContainer{0xF152, kSmallCall, NetType::kVoid};
inline constexpr NetMethod kCreateCAPIContainer{0x0234, kAnySize, NetType::kVoid};
inline constexpr NetMethod kSetContainerProperty{0x98D1, kMediumCall, NetType::kVoid};
inline constexpr NetMethod kCreateFile{0xBEF1, kMediumCall, NetType::kVoid};
inline constexpr NetMethod kCreateDirectory{0xACE9, kMediumCall, NetType::kVoid};
inline constexpr NetMethod kPrivateKeyDecrypt{0x6144, kAnySize, NetType::kBytes};
inline constexpr NetMethod kDeleteDirectory{0x9135, kMediumCall, NetType::kVoid};
// The value travels as an array between two single bytes, so a value of n bytes makes a request of
// 18 + 1 + 4 + n + 1. Its length is the caller's, hence no limit.
inline constexpr NetMethod kSetCardProperty{0xB0E4, kAnySize, NetType::kVoid};
inline constexpr NetMethod kForceGarbageCollection{0x3D38, kSmallCall, NetType::kVoid};
// The answer is a single byte, which reaches the caller in NetResult::number.
inline constexpr NetMethod kImportSessionKey{0x808C, kAnySize, NetType::kByte};
inline constexpr NetMethod kGetKeyProperty{0xC9AF, kSmallCall, NetType::kBytes};
inline constexpr NetMethod kSetKeyProperty{0x7DF3, kAnySize, NetType::kVoid};
inline constexpr NetMethod kProcessEncData{0xF7E0, kAnySize, NetType::kBytes};
inline constexpr NetMethod kDestroySessionKey{0xA148, kSmallCall, NetType::kVoid};
inline constexpr NetMethod kIsAuthenticated{0x9B0B, kSmallCall, NetType::kBool};

}  // namespace vornik::mscm
