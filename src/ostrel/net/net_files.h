// The calls to a .NET card's service that concern files. Names are cut to 8 characters, and one that
// holds the path separator gives kErrInvalidArgument.
#pragma once

#include <optional>

#include "ostrel/files/file_info.h"
#include "ostrel/net/net_card.h"
#include "ostrel/net/net_listings.h"

namespace vornik {

// The rights that a file with an access condition gets; nothing for a condition that these cards lack.
std::optional<NetAcl> osrnet_aclOf(FileAccess access);
// kUnknownAccess for rights that no published condition stands for.
FileAccess osr_md_getNetAccessCondition(const NetAcl& acl);

// Fills `size` and `acl`.
Status osrnet_getFileProperties(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, FILE_INFO& info);

// From the card. CKR_BUFFER_TOO_SMALL when it sends more than `maxLength` bytes.
Status osrnet_readFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, size_t maxLength,
                       Buffer& data);
// The whole file, through the caches.
Status osrnet_READ(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, Buffer& data);

// These two give CKR_DEVICE_MEMORY when the card has too little. No data leave the file as it is. Without `caching`
// the contents stay out of the caches, and the card is not asked for the file's rights.
Status osrnet_writeFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, ByteView data,
                        Caching caching = Caching::kOn);
Status osrnet_createFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, const NetAcl& acl,
                         size_t initialSize);
// Leaves an existing file as it is.
Status osrnet_createFileEx(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, const NetAcl& acl,
                           size_t initialSize);
Status osrnet_deleteFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file);

}  // namespace vornik
