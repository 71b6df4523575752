#include "ostrel/table/session_key_handlers.h"

#include "ostrel/net/net_keys.h"
#include "ostrel/table/key_injection.h"
#include "ostrel/table/table_trace.h"
#include "tool/base/byte_reader.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

constexpr uint32_t kAnswerVersion = 7;

struct WrappedKey {
  SessionKeyType type;
  ByteView bytes;  // none for the card's shared key
};

Status osr_importSessionKey(TOKEN_CONTEXT& token, uint8_t index, const WrappedKey& wrapped, uint8_t padding,
                            uint8_t& key) {
  return token.osr.isNet ? osrnet_importSessionKey(token, index, wrapped.type, wrapped.bytes, padding, key)
                         : osrmd_importSessionKey(token, index, wrapped.bytes, padding, key);
}

Status osr_destroySessionKey(TOKEN_CONTEXT& token, uint8_t key) {
  return token.osr.isNet ? osrnet_destroySessionKey(token, key) : osrmd_destroySessionKey(token, key);
}

Status osr_getKeyProperty(TOKEN_CONTEXT& token, uint8_t key, MutableBytes out, size_t& length) {
  return token.osr.isNet ? osrnet_getKeyProperty(token, key, 0, out, length) : osrmd_getKeyProperty(out, length);
}

Status osr_setKeyProperty(TOKEN_CONTEXT& token, uint8_t key, SessionKeyProperty property, ByteView value) {
  return token.osr.isNet ? osrnet_setKeyProperty(token, key, property, value, 0)
                         : osrmd_setKeyProperty(token, key, property, value);
}

Status osr_processEncData(TOKEN_CONTEXT& token, uint8_t key, uint8_t function, ByteView data, Buffer& result) {
  return token.osr.isNet ? osrnet_processEncData(token, key, function, data, kBlockPadding, result)
                         : osrmd_processEncData(token, key, function, kBlockPadding, data);
}

Status readWrappedKey(const SessionKeyImport& import, WrappedKey& wrapped) {
  const auto* const algorithm = findRow(kSessionAlgorithms, import.algorithm, &SessionAlgorithm::name);
  if (!algorithm || (import.blobType != kKeyDataBlob && import.blobType != kRawKeyData)) return kScardInvalidParameter;
  ByteReader in(import.input);
  if (import.blobType == kKeyDataBlob) in.skip(kKeyDataHeaderSize);
  if (in.empty()) return kScardInvalidParameter;
  wrapped = {algorithm->type, in.rest()};
  return kOk;
}

// The card's result is the tries left. It ends the record, behind a version and, for a login, an empty session PIN.
void writeAnswer(const SecureFunction& function, ByteView result, MutableBytes out, size_t& length) {
  ByteArray<3 * sizeof(DWORD)> answer{};
  ByteWriter writer(answer);
  writer.u32le(kAnswerVersion);
  if (function.number == kFunctionAuthenticate) writer.u32le(0);
  writer.bytes(atMost(result, sizeof(DWORD)));

  const MutableBytes room = atMost(out, function.answerSize);
  copyPadded(answer, room);
  length = room.size();
}

}  // namespace

Status osr_md_importSessionKey(TOKEN_CONTEXT& token, const SessionKeyImport& import, uint8_t& key) {
  return TraceScope(kTableModule).run([&] {
    WrappedKey wrapped = {token.osr.isNet ? kSessionKey3Des : kSessionKeyAes, {}};
    if (!import.blobType.empty()) TRY(readWrappedKey(import, wrapped));
    return osr_importSessionKey(token, import.containerIndex, wrapped, static_cast<uint8_t>(import.flags), key);
  });
}

Status osr_md_destroyKey(TOKEN_CONTEXT& token, uint8_t key) {
  return TraceScope(kTableModule).run([&] { return osr_destroySessionKey(token, key); });
}

Status osr_md_getKeyProperty(TOKEN_CONTEXT& token, uint8_t key, std::wstring_view name, MutableBytes out,
                             size_t& length) {
  return TraceScope(kTableModule).run([&] {
    return name == CKP_BLOCK_LENGTH ? osr_getKeyProperty(token, key, out, length) : kScardInvalidParameter;
  });
}

Status osr_md_setKeyProperty(TOKEN_CONTEXT& token, uint8_t key, std::wstring_view name, ByteView data) {
  return TraceScope(kTableModule).run([&] {
    if (name == CKP_INITIALIZATION_VECTOR) return osr_setKeyProperty(token, key, kKeyPropertyValue, data);
    if (name != CKP_CHAINING_MODE) return kScardInvalidParameter;
    return osr_setKeyProperty(token, key, kKeyPropertyChainingMode, bytesOf(kChainingModeCbc));
  });
}

Status osr_md_processEncData(TOKEN_CONTEXT& token, uint8_t key, std::wstring_view function, ByteView data,
                             MutableBytes out, size_t& length) {
  return TraceScope(kTableModule).run([&] {
    const auto* const known = findRow(kSecureFunctions, function, &SecureFunction::name);
    if (!known) return kScardInvalidParameter;
    Buffer result;
    TRY(osr_processEncData(token, key, known->number, data, result));
    writeAnswer(*known, result, out, length);
    return kOk;
  });
}

}  // namespace vornik
