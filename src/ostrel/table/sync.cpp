#include "ostrel/table/sync.h"

#include "ostrel/table/table_trace.h"
#include "tool/host/handle_registry.h"

namespace vornik {

Status osr_attachReaderState(TOKEN_CONTEXT& token) {
  const auto type = FixedString<kMaxPath + sizeof("osr_")>::format("osr_%s", token.slot.name.c_str());
  token.osr.reader = static_cast<OSR_READER_STATE*>(handleFind(type.c_str(), 0));
  if (token.osr.reader) return kOk;

  auto reader = makeOwned<OSR_READER_STATE>();
  if (!reader) return kErrNoMemory;
  TRY(handleRegister(type.c_str(), 0, reader.get()));
  token.osr.reader = reader.release();
  return kOk;
}

Status osr_md_sync(TOKEN_CONTEXT& token, SyncDirection direction) {
  const TraceScope trace(kTableModule);
  trace.handle("token", &token).dec("direction", direction);
  return trace.run([&] {
    OSR_SHARED_STATE& state = token.osr;
    if (direction == SyncDirection::kSave) {
      token.osr.reader->saved = state;
    } else {
      state = token.osr.reader->saved;
      state.selecting = state.smOpening = false;
    }
    return kOk;
  });
}

}  // namespace vornik
