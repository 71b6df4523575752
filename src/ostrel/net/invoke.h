// The single entry of every call to a .NET card, and what its callers share.
#pragma once

#include "ostrel/net/methods.h"
#include "pkcs11/token/token.h"
#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kNetServiceModule{"osrNetCardModuleService"};
inline constexpr TraceModule kNetEngineModule{"osrNetEngine"};

// Afterwards osr_cardRefused tells whether the service threw an exception that we know.
Status osrnet_invoke(TOKEN_CONTEXT& token, const NetMethod& method, NetArgs arguments, NetResult& result);
// For a method without a result.
Status osrnet_invoke(TOKEN_CONTEXT& token, const NetMethod& method, NetArgs arguments);

// Afterwards, whether the call failed because the service has no such method, and so has looked at none of its
// arguments.
bool osrnet_methodMissing(const TOKEN_CONTEXT& token, Status rv);

// For a method that answers bytes. kErrNoAnswerData for a missing array.
Status osrnet_invokeForBytes(TOKEN_CONTEXT& token, const NetMethod& method, NetArgs arguments, Buffer& bytes);
// The same into the caller's storage, where a missing array is an empty one. CKR_BUFFER_TOO_SMALL, with the `length`
// needed.
Status osrnet_invokeForBytes(TOKEN_CONTEXT& token, const NetMethod& method, NetArgs arguments, MutableBytes out,
                             size_t& length);

// In place of a cached answer, these say that the card has refused the query.
inline constexpr uint8_t kRefusedProperty[] = {0x1F, 0x2F, 0x3F, 0x4F, 0x5F, 0x6F, 0x7F, 0x8F};
inline constexpr uint8_t kRefusedRecord[] = {0x00};

// Turns the card's refusal of a query into kErrNotFound, and caches `marker` for it unless a login would change the
// answer. Any other result is returned as it is.
Status osrnet_noteRefusal(TOKEN_CONTEXT& token, Status rv, const CacheKey& key, ByteView marker);

// osrnet_invokeForBytes through one of the token's caches. kErrNotFound when the card refuses.
Status osrnet_cachedQuery(TOKEN_CONTEXT& token, TOKEN_CACHE& cache, const NetMethod& method, NetArgs arguments,
                          const CacheKey& key, ByteView marker, Buffer& bytes);

}  // namespace vornik
