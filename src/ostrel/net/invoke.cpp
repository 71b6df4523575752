/*
 * Carries a marshalled request to the card, in one command or in several chunks, and unmarshals
 * what comes back. Each call leaves in token.osr.refusal the status of a known exception, or kOk,
 * and the helpers that recognise a refusal depend on it. They must therefore run before the next
 * call on the same token overwrites it. On top of this, the cached query stores either the card's
 * answer or a marker for its refusal.
 */
#include "ostrel/net/invoke.h"

#include "ostrel/channel/send.h"
#include "tool/pcsc/status_words.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"osrnet_marshaller"};

constexpr uint8_t kInsInvoke = 0xC2;

constexpr uint8_t kChunkStart[] = {0xD8, 0xFF, 0xFF};
constexpr size_t kChunkHeaderSize = sizeof(kChunkStart) + 2 * sizeof(uint32_t);
// The 11 bytes of the chunk header come out of the same command block, so a chunk carries 11 bytes
// less than an undivided request may.
constexpr size_t kMaxChunk = kApduMaxBlock - kChunkHeaderSize;

// The answer is gathered here, since it may be longer than a command unit holds.
Status send(TOKEN_CONTEXT& token, ByteView header, ByteView data, size_t maxAnswer, Buffer& answer) {
  APDU apdu = osr_proprietaryCommand(token, kInsInvoke, 0, 0, kLeMax);
  apdu.flags |= kApduRestByCaller;
  apduAddData(apdu, header);
  apduAddData(apdu, data);
  // The status word is kept in the command and turned into an error only after the rest of the
  // answer has been collected.
  TRY(osr_apduSendEx(token, SM_NOSM, StatusWord::kKeep, apdu));
  TRY(apduCollectAnswer(token, apdu, maxAnswer, answer));
  return apduStatusToError(apdu.status);
}

// A chunk's header counts the bytes of the arguments alone. The first tells their total, a later one its offset.
Status sendRequest(TOKEN_CONTEXT& token, ByteView request, size_t maxAnswer, Buffer& answer) {
  if (request.size() <= kApduMaxBlock) return send(token, {}, request, maxAnswer, answer);
  for (size_t offset = 0; offset < request.size(); offset += kMaxChunk) {
    const ByteView chunk = atMost(request.subspan(offset), kMaxChunk);
    // The 18 bytes of the request's header are not counted. If a block held 255 bytes and a chunk
    // 244, a request of 600 would go at offsets 0, 244 and 488 with the pairs (582, 226), (226,
    // 244) and (470, 112), whose counts add up to 582.
    const size_t position = (offset == 0 ? request.size() : offset) - kNetHeaderSize;
    const size_t count = offset == 0 ? chunk.size() - kNetHeaderSize : chunk.size();
    ByteArray<kChunkHeaderSize> header{};
    ByteWriter(header).bytes(kChunkStart).u32be(static_cast<uint32_t>(position)).u32be(static_cast<uint32_t>(count));
    TRY(send(token, header, chunk, maxAnswer, answer));
  }
  return kOk;
}

Status call(TOKEN_CONTEXT& token, const NetMethod& method, NetArgs arguments, NetResult& result) {
  Buffer request;
  TRY(osrnet_marshal(method, arguments, request));
  Buffer answer;
  const Status rv = sendRequest(token, request, method.maxAnswerSize, answer);
  // Left as it is, kErrNotFound would look to the callers like the refusal of a query.
  TRY(rv == kErrNotFound ? kErrUnexpected : rv);  // a status word: the call has not reached the service
  return osrnet_unmarshal(answer, method.result, result);
}

}  // namespace

Status osrnet_invoke(TOKEN_CONTEXT& token, const NetMethod& method, NetArgs arguments, NetResult& result) {
  const TraceScope trace(kModule);
  trace.hex("method", method.hash);
  return trace.run([&] {
    const Status rv = call(token, method, arguments, result);
    // An unknown exception and a failed transmission both leave kOk here. Nothing resets `thrown`,
    // so `result` must be a fresh one.
    token.osr.refusal = result.thrown ? rv : kOk;
    return rv;
  });
}

Status osrnet_invoke(TOKEN_CONTEXT& token, const NetMethod& method, NetArgs arguments) {
  NetResult result;
  return osrnet_invoke(token, method, arguments, result);
}

bool osrnet_methodMissing(const TOKEN_CONTEXT& token, Status rv) {
  return rv != kOk && token.osr.refusal == kErrNotSupported;
}

Status osrnet_invokeForBytes(TOKEN_CONTEXT& token, const NetMethod& method, NetArgs arguments, Buffer& bytes) {
  NetResult result;
  TRY(osrnet_invoke(token, method, arguments, result));
  if (result.missing) return kErrNoAnswerData;
  bytes = std::move(result.bytes);
  return kOk;
}

Status osrnet_invokeForBytes(TOKEN_CONTEXT& token, const NetMethod& method, NetArgs arguments, MutableBytes out,
                             size_t& length) {
  NetResult result;
  TRY(osrnet_invoke(token, method, arguments, result));
  // Set before the copy, so that a caller whose storage is too small still learns the size.
  length = result.bytes.size();
  return copyBytes(result.bytes, out) == kOk ? kOk : CKR_BUFFER_TOO_SMALL;
}

namespace {

Status noteRefusalIn(TOKEN_CONTEXT& token, TOKEN_CACHE& cache, Status rv, const CacheKey& key, ByteView marker) {
  if (!osr_cardRefused(token, rv)) return rv;
  // A denied access also becomes kErrNotFound, but without a marker, so the next query asks the
  // card again.
  if (rv != kErrAccessDenied) cacheSet(cache, key, marker);
  return kErrNotFound;
}

}  // namespace

Status osrnet_noteRefusal(TOKEN_CONTEXT& token, Status rv, const CacheKey& key, ByteView marker) {
  return noteRefusalIn(token, token.publicCache, rv, key, marker);
}

Status osrnet_cachedQuery(TOKEN_CONTEXT& token, TOKEN_CACHE& cache, const NetMethod& method, NetArgs arguments,
                          const CacheKey& key, ByteView marker, Buffer& bytes) {
  Buffer answer;
  if (cacheGet(cache, key, answer)) {
    // A cached marker answers without a command. The marker must be a value that the query cannot
    // yield, or a real answer would count as a refusal from the second query on.
    if (equalBytes(answer, marker)) return kErrNotFound;
  } else {
    TRY(noteRefusalIn(token, cache, osrnet_invokeForBytes(token, method, arguments, answer), key, marker));
    cacheSet(cache, key, answer);
  }
  bytes = std::move(answer);
  return kOk;
}

}  // namespace vornik
