#include "ostrel/roles/policy_record.h"

#include "ostrel/channel/send.h"

namespace vornik {
namespace {

constexpr uint8_t blockBool(bool value) { return value ? kCardTrue : kCardFalse; }

}  // namespace

PIN_POLICY readPolicyRecord(ByteReader& in) {
  PIN_POLICY policy;
  policy.maxTry = in.u8();
  policy.minLen = in.u8();
  policy.maxLen = in.u8();
  policy.charset = in.u8();
  policy.oneOfEachCharset = in.u8() != 0;
  policy.mandatoryCharset = in.u8();
  policy.complexity1 = limitFromCard(in.u8());
  policy.complexity2 = limitFromCard(in.u8());
  policy.isAdjacentAllowed = in.u8() != 0;
  policy.maxSequence = limitFromCard(in.u8());
  policy.maxAdjacent = limitFromCard(in.u8());
  policy.historyNb = in.u8();
  policy.isUnblock = in.u8() != 0;
  policy.isSSO = in.u8() != 0;
  if (!policy.isAdjacentAllowed) policy.maxAdjacent = 1;
  return policy;
}

void writePolicyRecord(const PIN_POLICY& policy, ByteWriter& out) {
  out.u8(policy.maxTry).u8(policy.minLen).u8(policy.maxLen);
  out.u8(policy.charset).u8(policy.oneOfEachCharset).u8(policy.mandatoryCharset);
  out.u8(limitToCard(policy.complexity1)).u8(limitToCard(policy.complexity2));
  out.u8(policy.isAdjacentAllowed).u8(limitToCard(policy.maxSequence)).u8(limitToCard(policy.maxAdjacent));
  out.u8(policy.historyNb).u8(policy.isUnblock).u8(policy.isSSO);
}

bool PIN_POLICY_BLOCK::isMustChange() const { return mustChange == kCardTrue; }
void PIN_POLICY_BLOCK::setMustChange(bool value) { mustChange = blockBool(value); }

PIN_POLICY_BLOCK readPolicyBlock(ByteReader& in) {
  PIN_POLICY_BLOCK block;
  PIN_POLICY& policy = block.policy;
  policy.maxTry = in.u8();
  policy.minLen = in.u8();
  policy.maxLen = in.u8();
  policy.charset = in.u8();
  policy.oneOfEachCharset = in.u8() == kCardTrue;
  policy.mandatoryCharset = in.u8();
  policy.complexity1 = limitFromCard(in.u8());
  policy.complexity2 = limitFromCard(in.u8());
  policy.isAdjacentAllowed = in.u8() == kCardTrue;
  policy.historyNb = in.u8();
  policy.isUnblock = in.u8() == kCardTrue;
  policy.maxSequence = limitFromCard(in.u8());
  policy.maxAdjacent = limitFromCard(in.u8());
  policy.isSSO = in.u8() == kCardTrue;
  if (!policy.isAdjacentAllowed) policy.maxAdjacent = 1;

  block.carriedBefore = in.array<2>();
  block.mustChange = in.u8();
  block.carriedAfter = in.array<3>();
  return block;
}

void writePolicyBlock(const PIN_POLICY_BLOCK& block, ByteWriter& out) {
  const PIN_POLICY& policy = block.policy;
  out.u8(policy.maxTry).u8(policy.minLen).u8(policy.maxLen);
  out.u8(policy.charset).u8(blockBool(policy.oneOfEachCharset)).u8(policy.mandatoryCharset);
  out.u8(limitToCard(policy.complexity1)).u8(limitToCard(policy.complexity2));
  out.u8(blockBool(policy.isAdjacentAllowed)).u8(policy.historyNb).u8(blockBool(policy.isUnblock));
  out.u8(limitToCard(policy.maxSequence)).u8(limitToCard(policy.maxAdjacent)).u8(blockBool(policy.isSSO));
  out.bytes(block.carriedBefore).u8(block.mustChange).bytes(block.carriedAfter);
}

}  // namespace vornik
