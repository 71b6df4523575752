#include "tool/trace/trace_file.h"

#include "tool/base/clock.h"
#include "tool/base/system.h"

namespace vornik {
namespace {

constexpr size_t kMaxDecoratedName = 79;
constexpr size_t kSmallRecord = 512;
constexpr size_t kLeastPendingRoom = 1024;
// Bounds a thread that logs parameters and never comes to a record.
constexpr size_t kMaxPending = 1 << 20;

// Appends what `build(ByteWriter&)` writes, which is at most kSmallRecord bytes.
template <class Build>
void trcWrite(TRACE_FILE& file, Build build) {
  ByteArray<kSmallRecord> storage;
  ByteWriter out(storage);
  build(out);
  file.output.write(out.written());
}

void trcWriteRecord(TRACE_FILE& file, TraceRecordHead head, ByteView payload = {}) {
  const bool inOneWrite = kMaxTraceRecordHead + payload.size() <= kSmallRecord;
  trcWrite(file, [&](ByteWriter& out) {
    trcEncodeRecord(out, head, payload.size());
    if (inOneWrite) out.bytes(payload);
  });
  if (!inOneWrite) file.output.write(payload);
}

void writeStart(TRACE_FILE& file, int64_t localMs) {
  trcSampleTick(file);
  file.prevTick = file.nowTick;
  trcWrite(file, [&](ByteWriter& out) {
    trcStartRecord(out, localMs, file.nowTick, GetCurrentProcessId(), GetCurrentThreadId());
  });
}

void trcWriteKeyRecord(TRACE_FILE& file) {
  ByteArray<kTraceModulusSize + kTraceBlockSize> payload{};
  ByteWriter(payload).bytes(file.cipher.wrappedKey).bytes(file.cipher.counterBase);
  trcWriteRecord(file, {TraceRecordKind::kControl, kTraceControlFileKey}, payload);
}

bool ensureFileKey(TRACE_FILE& file) {
  if (file.cipher.aesKey) return true;
  if (!trcMakeSessionKey(file.cipher)) return false;
  trcWriteKeyRecord(file);
  return true;
}

void startFile(TRACE_FILE& file) {
  const TraceConfig& config = trcConfig();
  // Windows gives a thread's id out again, so the first name may be taken.
  for (const char* const pattern : {"%s/%s_P%d_T%d.trc", "%s/%s_P%d_T%d_x.trc"}) {
    const auto path = PathString::format(pattern, config.bootFolder.c_str(), toolGetProcessName().c_str(),
                                         GetCurrentProcessId(), GetCurrentThreadId());
    if (file.output.create(path.c_str(), config.flush)) return writeStart(file, toolLocalMs());
  }
}

// "$" and the value in lower-case hex. Not through toolFormat, which would double the cost of a traced call.
template <class Integer>
void writeNamePrefix(ByteWriter& out, Integer value) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  out.u8('$');
  for (size_t shift = 8 * sizeof(Integer); shift != 0;)
    out.u8(static_cast<uint8_t>(kDigits[value >> (shift -= 4) & 0xF]));
}

ByteView decorateName(ByteArray<kMaxDecoratedName>& storage, uint16_t parent, ByteView text, uint8_t tag) {
  if (parent == 0 && tag == 0) return text;
  ByteWriter out(storage);
  if (parent != 0) writeNamePrefix(out, parent);
  if (tag != 0) writeNamePrefix(out, tag);
  return out.bytes(atMost(text, storage.size() - out.size())).written();
}

// A writer for one more parameter. It has no storage when the pending ones cannot grow by so much.
ByteWriter pendingRoom(TRACE_FILE& file, size_t dataSize) {
  const size_t needed = file.pendingSize + kMaxTraceParamHead + dataSize;
  if (needed > kMaxPending) return {};
  if (needed > file.pending.size() && file.pending.resize(std::max(2 * needed, kLeastPendingRoom)) != kOk) return {};
  return ByteWriter(file.pending.span().subspan(file.pendingSize));
}

void dropFirstHalf(TRACE_FILE& file, const TraceHalfMark& mark) {
  file.output.replaceHead(mark.offset, [&] {
    writeStart(file, mark.localMs);
    // The calls that were open at the mark will still be left.
    for (int call = 0; call < mark.depth; ++call)
      trcWriteRecord(file, {TraceRecordKind::kEnter, kTraceUnknownFunction});
  });
}

void setHalfMark(TRACE_FILE& file) {
  trcWrite(file, trcHalfMarkRecord);
  file.output.stopMapping();
  file.halfMark = {.offset = file.output.size(), .localMs = toolLocalMs(), .depth = file.depth};
  htFree(file.dictionary);
  ++file.generation;
  if (file.cipher.aesKey) trcWriteKeyRecord(file);
}

}  // namespace

TRACE_FILE* trcFindThreadFile() {
  const THREAD_DATA* const thread = trcIsOn() ? findThreadData() : nullptr;
  return thread && thread->traceFile && thread->traceFile->output.isOpen() ? thread->traceFile : nullptr;
}

TRACE_FILE* trcGetThreadFile() {
  THREAD_DATA* const thread = trcCheckExpiry() ? getThreadData() : nullptr;
  if (thread && !thread->traceFile) {
    // The record stays even when its file cannot be created, so that the thread does not try on every call.
    thread->traceFile = makeOwned<TRACE_FILE>().release();
    if (thread->traceFile) startFile(*thread->traceFile);
  }
  return trcFindThreadFile();
}

void trcClose(THREAD_DATA& thread) { Owned<TRACE_FILE>(std::exchange(thread.traceFile, nullptr)).reset(); }

void trcSampleTick(TRACE_FILE& file) { file.nowTick = static_cast<uint32_t>(toolTickMs()); }

uint16_t trcInternName(TRACE_FILE& file, uint16_t parent, const char* text, uint8_t tag) {
  if (!text) return kTraceUnknownName;
  ByteArray<kMaxDecoratedName> storage;
  const ByteView stored = decorateName(storage, parent, asBytes(text), tag);
  if (const uint16_t* const known = htFind(file.dictionary, asText(stored))) return *known;

  if (file.dictionary.count >= kTraceLastName) return kTraceUnknownName;
  const auto id = static_cast<uint16_t>(file.dictionary.count + 1);
  if (htInsert(file.dictionary, asText(stored), id) != kOk) return kTraceUnknownName;
  trcWriteRecord(file, {parent != 0 ? TraceRecordKind::kNameWithParent : TraceRecordKind::kName, id, parent}, stored);
  return id;
}

void trcParamAppend(TRACE_FILE& file, uint32_t type, uint16_t nameId, ByteView data) {
  data = atMost(data, kMaxTraceParamData);
  ByteWriter out = pendingRoom(file, data.size());
  trcParamHeader(out, type, nameId, data.size());
  file.pendingSize += out.bytes(data).written().size();
}

void trcParamAppendEnciphered(TRACE_FILE& file, uint32_t type, uint16_t nameId, ByteView plain) {
  if (!ensureFileKey(file)) return;
  constexpr size_t kCounterSize = sizeof(file.cipher.counter);
  plain = atMost(plain, kMaxTraceParamData - kCounterSize);
  ByteWriter out = pendingRoom(file, kCounterSize + plain.size());
  trcParamHeader(out, type, nameId, kCounterSize + plain.size());
  const MutableBytes enciphered = out.u32le(file.cipher.counter).reserve(plain.size());
  if (out.ok() && trcEncryptParam(file.cipher, plain, enciphered)) file.pendingSize += out.size();
}

void trcParamFlush(TRACE_FILE& file, TraceRecordKind kind, uint16_t id) {
  const uint32_t elapsed = file.nowTick - std::exchange(file.prevTick, file.nowTick);
  trcWriteRecord(file, {kind, id, elapsed}, file.pending.view().first(file.pendingSize));
  trcParamDrop(file);
}

void trcParamDrop(TRACE_FILE& file) { file.pendingSize = 0; }

void trcWrap(TRACE_FILE& file) {
  const size_t maxSize = trcConfig().maxFileSize;
  if (file.output.size() <= (file.halfMark ? maxSize : maxSize / 2)) return;
  if (file.halfMark) dropFirstHalf(file, *file.halfMark);
  setHalfMark(file);
}

}  // namespace vornik
