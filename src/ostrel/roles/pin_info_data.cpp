/*
 * Asks an MD card what it says about one role's PIN, takes the answer apart into fields and writes
 * back those that may change. Answers that parse and name the role asked for are kept in both the
 * public and the private cache, under one key per role. An update drops both copies, so the next
 * read goes to the card. osr_isPinSM builds on this to decide whether a PIN must travel under
 * secure messaging, and takes a shared copy's word only for a yes.
 */
#include "ostrel/roles/pin_info_data.h"

#include "ostrel/engine/card_queries.h"
#include "ostrel/engine/kept_values.h"
#include "ostrel/files/file_info.h"
#include "ostrel/keys/key_commands.h"
#include "ostrel/roles/pin_commands.h"
#include "ostrel/roles/role_trace.h"
#include "tool/pcsc/tlv.h"

namespace vornik {
namespace {

constexpr uint16_t kTagPinQuery = 0xA0;
constexpr uint16_t kTagPinUpdate = 0xFF20;
constexpr uint16_t kTagPinReference = 0x83;
constexpr uint16_t kTagPinCounters = 0xDF21;
constexpr uint16_t kTagPinDf28 = 0xDF28;
constexpr uint16_t kTagPinDf2f = 0xDF2F;
constexpr uint16_t kTagPinMaxTries = 0xDF3C;
constexpr uint16_t kTagPinDf41 = 0xDF41;
constexpr uint16_t kTagPinTryLimit = 0xDF42;

// kPinFieldMaxTries is in neither this mask nor the next, and osr_setPinInfoData turns it down
// with an error of its own.
constexpr uint32_t kReadOnlyFields =
    kPinFieldRole | kPinFieldSecAttr | kPinFieldSecAttrCtl | kPinFieldDf28 | kPinFieldDf2f;
constexpr uint32_t kWritableFields = kPinFieldCounters | kPinFieldPolicy | kPinFieldDf41;

constexpr uint8_t kConditionNeedsSm = 0x40;

CacheKey pinInfoDataKey(ROLES role) { return {"PinInfoData_%d", int{role}}; }

// `room` is a view of the caller's variable, so a Field must not outlive it. Its size is the
// longest value accepted.
struct Field {
  uint16_t tag;
  uint32_t bit;
  MutableBytes room;
};

// A value that is absent or empty leaves the field out.
Status readField(ByteView answer, const Field& field, uint32_t& fieldsPresent) {
  size_t length = 0;
  const Status rv = apduGetTagValue(answer, TlvScope::kInsideOuter, field.tag, field.room, length);
  if (rv == kOk && length > 0) fieldsPresent |= field.bit;
  // A missing tag is no error, but any other failure, such as a value longer than `room`, ends the
  // parse.
  return allowStatus(kErrNotFound, rv);
}

// Guards the cache on both sides: a copy found there is used, and a fresh answer kept, only if it
// parses and names this role.
bool isAnswerFor(ByteView answer, ROLES role) {
  PIN_INFO_DATA data;
  return parsePinInfoData(answer, data) == kOk && data.role == role;
}

void addWritableFields(const PIN_INFO_DATA& data, APDU& apdu) {
  // `counters` is read as four bytes under DF21, but only the last of them, the try limit, is
  // written, under a tag of its own. Counters of 3, 0, 0, 5 send a 5.
  if (data.has(kPinFieldCounters)) apduAddInnerTagByte(apdu, kTagPinTryLimit, data.counters.back());
  if (data.has(kPinFieldPolicy)) {
    ByteArray<kPolicyBlockSize> block{};
    ByteWriter out(block);
    writePolicyBlock(data.block, out);
    apduAddInnerTag(apdu, kTagPinPolicyBlock, block);
  }
  if (data.has(kPinFieldDf41)) apduAddInnerTagByte(apdu, kTagPinDf41, data.df41);
}

template <class AddFields>
Status updatePin(TOKEN_CONTEXT& token, ROLES role, AddFields addFields) {
  // The reference has to be learned before osr_getRolePinRef is asked for it below.
  TRY(osr_learnPinRef(token, role));
  APDU apdu = putDataCommand(token);
  apduAddTag(apdu, kTagPinUpdate);
  apduAddInnerTagByte(apdu, kTagPinReference, osr_getRolePinRef(token, role));
  addFields(apdu);
  const Status rv = osr_apduSend(token, kSmCase3, apdu);
  // Done before the status is returned, since an update that reports a failure may still have
  // changed the card.
  forgetPinInfoData(token, role);
  return rv;
}

}  // namespace

Status osr_getPinInfoDataAPDU(TOKEN_CONTEXT& token, ROLES role, bool isPubCache, Buffer& answer) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).flag("isPubCache", isPubCache);
  return trace.run([&] {
    const CacheKey key = pinInfoDataKey(role);
    TOKEN_CACHE& cache = isPubCache ? token.publicCache : osr_cacheFor(token, key);
    // A copy that is about another role or does not parse counts as a miss, and the card is asked.
    if (Buffer cached; cacheGet(cache, key, cached) && isAnswerFor(cached, role)) {
      answer = std::move(cached);
      return kOk;
    }

    TRY(osr_learnPinRef(token, role));
    APDU apdu = osr_command(token, kInsGetDataOdd, 0, kP2CurrentFile, kLeMax);
    apduAddTag(apdu, kTagPinQuery);
    apduAddInnerTagByte(apdu, kTagPinReference, osr_getRolePinRef(token, role));
    TRY(osr_apduSend(token, kSmCase3, apdu));
    // An answer that does not fit the role is still handed to the caller, but not kept. One that
    // fits goes into both caches, whichever of them was asked.
    if (isAnswerFor(apdu.answer(), role)) {
      cacheSet(token.publicCache, key, apdu.answer());
      cacheSet(token.privateCache, key, apdu.answer());
    }
    return answer.assign(apdu.answer());
  });
}

// Works on local values and copies them out at the end, so `data` is unchanged after a failure.
Status parsePinInfoData(ByteView answer, PIN_INFO_DATA& data) {
  PIN_INFO_DATA parsed;
  uint8_t reference = 0;
  ByteArray<kPolicyBlockSize> block{};
  const Field fields[] = {
      {kTagPinReference, kPinFieldRole, mutableBytesOf(reference)},
      {kTagSecAttr, kPinFieldSecAttr, parsed.secAttr},
      {kTagSecAttrCtl, kPinFieldSecAttrCtl, parsed.secAttr_CTL},
      {kTagPinCounters, kPinFieldCounters, parsed.counters},
      {kTagPinDf28, kPinFieldDf28, mutableBytesOf(parsed.df28)},
      {kTagPinDf2f, kPinFieldDf2f, mutableBytesOf(parsed.df2f)},
      {kTagPinMaxTries, kPinFieldMaxTries, mutableBytesOf(parsed.maxTries)},
      {kTagPinPolicyBlock, kPinFieldPolicy, block},
      {kTagPinDf41, kPinFieldDf41, mutableBytesOf(parsed.df41)},
  };
  // The views in `fields` fill `parsed`, `reference` and `block` in place, and each value found
  // sets its bit.
  for (const Field& field : fields) TRY(readField(answer, field, parsed.fieldsPresent));
  if (!parsed.has(kPinFieldRole)) return kErrNotFound;

  parsed.role = osr_roleFromPinRef(reference);
  // Without the tag the bytes in `block` are just its zero fill, so they are not decoded and the
  // policy keeps its defaults.
  if (ByteReader in(block); parsed.has(kPinFieldPolicy)) parsed.block = readPolicyBlock(in);
  data = parsed;
  return kOk;
}

Status osr_getPinInfoData(TOKEN_CONTEXT& token, ROLES role, bool isPubCache, PIN_INFO_DATA& data) {
  Buffer answer;
  TRY(osr_getPinInfoDataAPDU(token, role, isPubCache, answer));
  return parsePinInfoData(answer, data);
}

Status osr_setPinInfoData(TOKEN_CONTEXT& token, ROLES role, const PIN_INFO_DATA& data) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).hex("fieldsPresent", data.fieldsPresent);
  return trace.run([&] {
    // One read-only bit is enough to refuse the whole call. Data just read always has
    // kPinFieldRole, so a caller must first narrow `fieldsPresent`: 0x009, role and counters, is
    // refused, while 0x008 alone is written.
    if (token.osr.isStaticProfile || data.has(kReadOnlyFields)) return kErrNotSupported;
    if (data.has(kPinFieldMaxTries) || !data.has(kWritableFields)) return kErrInvalidData;

    TRY(updatePin(token, role, [&](APDU& apdu) { addWritableFields(data, apdu); }));
    Buffer refilled;
    // updatePin has dropped the cached answer, so this reads the card and fills both caches again.
    // Its failure is returned even though the update itself went through.
    return osr_getPinInfoDataAPDU(token, role, false, refilled);
  });
}

Status osr_getPinInfoBuf(TOKEN_CONTEXT& token, ROLES role, StoredPolicyBlock& block) {
  Buffer answer;
  ByteView value;
  // This is what sends the read below to the card. It drops the shared copy too, which a fitting
  // answer then replaces.
  forgetPinInfoData(token, role);
  TRY(osr_getPinInfoDataAPDU(token, role, false, answer));
  TRY(apduFindTag(answer, TlvScope::kInsideOuter, kTagPinPolicyBlock, value));
  return value.size() == block.size() ? copyBytes(value, block) : kErrNoAnswerData;
}

// The caches stay empty for this role afterwards, as the answer is not read again here.
Status osr_setPinInfoDataBuf(TOKEN_CONTEXT& token, ROLES role, const StoredPolicyBlock& block) {
  return updatePin(token, role, [&](APDU& apdu) { apduAddInnerTag(apdu, kTagPinPolicyBlock, block); });
}

void forgetPinInfoData(TOKEN_CONTEXT& token, ROLES role) { cacheClearBoth(token, pinInfoDataKey(role)); }

namespace {

// A setting may say which interface to assume, but not let a PIN out of the channel that either one would want.
bool needsSm(const PIN_INFO_DATA& data, const OSR_SHARED_STATE& osr, bool isCtl) {
  // Only the last byte of each field is tested, for bit 0x40: 0x43 asks for secure messaging, 0x03
  // does not.
  const bool overContact = (data.secAttr.back() & kConditionNeedsSm) != 0;
  const bool overContactless = (data.secAttr_CTL.back() & kConditionNeedsSm) != 0;
  if (!osr.isCtlShown) return overContact || overContactless;
  return isCtl ? overContactless : overContact;
}

// A copy in the cache file may say that the PIN wants the channel, which can only make its way stricter. That it does
// not is no proof.
bool sharedCopySaysSm(TOKEN_CONTEXT& token, ROLES role, bool isCtl) {
  Buffer cached;
  PIN_INFO_DATA data;
  // False stands alike for no copy, a copy that does not fit and a condition without the channel,
  // so the caller has to go on to its own answer.
  return cacheGet(token.publicCache, pinInfoDataKey(role), cached) && isAnswerFor(cached, role) &&
         parsePinInfoData(cached, data) == kOk && data.role == role && needsSm(data, token.osr, isCtl);
}

}  // namespace

// When a step fails, `isPinSM` is not set, so callers must look at the status before they use it.
Status osr_isPinSM(TOKEN_CONTEXT& token, ROLES role, bool& isPinSM) {
  // The PIN's own conditions, not the card's mode: a pad's command may reach a card in full secure messaging plainly.
  if (token.osr.isNet) {
    isPinSM = false;
    return kOk;
  }
  bool isCtl = false;
  // Comes first because both checks below choose the access condition by it.
  TRY(osr_isContactless(token, isCtl));
  if (sharedCopySaysSm(token, role, isCtl)) {
    isPinSM = true;
    return kOk;
  }
  PIN_INFO_DATA data;  // this process's own, whatever "RetryCountCached" says
  TRY(osr_getPinInfoData(token, role, false, data));
  isPinSM = needsSm(data, token.osr, isCtl);
  return kOk;
}

}  // namespace vornik
