#include "sim/md/key_pool.h"

#include "sim/common/bytes.h"

namespace sim::md {
namespace {

using enum KeyAlgorithm;
using enum KeyUsage;

constexpr uint8_t kKeyAccessMode = 0xFF;

struct PoolRow {
  KeyKind kind;
  Role owner;
  int count;
};

// A host that asks for a signature key without naming a role gets the first free one, so the user's come first.
constexpr PoolRow kPool[] = {
    {{kRsa, 1024, kExchange}, kUser, 1},          {{kRsa, 1024, kSignature}, kUser, 1},
    {{kRsa, 2048, kExchange}, kUser, 6},          {{kRsa, 2048, kSignature}, kUser, 3},
    {{kRsa, 3072, kExchange}, kUser, 1},          {{kRsa, 3072, kSignature}, kUser, 1},
    {{kRsa, 4096, kExchange}, kUser, 1},          {{kRsa, 4096, kSignature}, kUser, 1},
    {{kEllipticCurve, 256, kExchange}, kUser, 2}, {{kEllipticCurve, 256, kSignature}, kUser, 2},
    {{kEllipticCurve, 384, kExchange}, kUser, 2}, {{kEllipticCurve, 384, kSignature}, kUser, 2},
    {{kEllipticCurve, 521, kExchange}, kUser, 2}, {{kEllipticCurve, 521, kSignature}, kUser, 2},
    {{kRsa, 2048, kSignature}, kSigner, 2},       {{kEllipticCurve, 256, kSignature}, kSigner, 2},
};

AccessRules poolRules(Role owner) {
  using namespace condition;
  const auto use = static_cast<uint8_t>(kRoleLogin | owner);
  // Delete, load, read the public key, sign, generate, decipher, and one that is not used.
  const Bytes attribute = {kKeyAccessMode, kNever, kUserOrAdmin, kAlways, use, kUserOrAdmin, use, kNever};
  return {attribute, attribute};
}

Bytes freeKeyRecord(KeyId id, const PoolRow& row) {
  constexpr uint8_t kUnassigned = 0;  // as key spec and as container
  const auto algorithm = static_cast<uint8_t>(row.kind.algorithm);
  const auto usage = static_cast<uint8_t>(row.kind.usage);
  return join(
      {Bytes{kUnassigned, id, kUnassigned, algorithm, usage}, bigEndian(row.kind.bits, 2), Bytes{roleBit(row.owner)}});
}

}  // namespace

Bytes addKeyPool(State& state) {
  Bytes records;
  KeyId id = kFirstKeyId;
  for (const PoolRow& row : kPool) {
    if (!isSupported(state.model, row.kind)) continue;
    for (int made = 0; made < row.count; ++made, ++id) {
      append(records, freeKeyRecord(id, row));
      if (state.model.isStaticProfile()) state.keys.emplace(id, KeyObject(row.kind, poolRules(row.owner), false));
    }
  }
  return records;
}

}  // namespace sim::md
