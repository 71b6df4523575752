// A reader slot, and the interface of the layer that reaches the card in it.
#pragma once

#include <cstdint>

#include "tool/base/buffer.h"
#include "tool/base/format.h"

namespace vornik {

inline constexpr size_t kMaxAtrSize = 36;

// As PC/SC reports them.
inline constexpr uint32_t kProtocolUndefined = 0;
inline constexpr uint32_t kProtocolT0 = 1;
inline constexpr uint32_t kProtocolT1 = 2;
inline constexpr uint32_t kProtocolRaw = 0x10000;

enum READER_TYPE : uint32_t {
  kReaderUnknown = 0,
  kReaderRegular = 1,
  kReaderPinPad = 2,
  kReaderSigning = 6,  // has a PIN pad too
};

// The handles are the caller's: the library never connects to a card by itself.
struct PCSC_SLOT {
  uintptr_t hContext = 0;
  uintptr_t hCard = 0;
  bool callerHandleInstalled = false;  // during a card operation, until a reconnect
  int64_t releaseTick = 0;
  Status lastError = kOk;     // of the last failed transmit
  bool cardWasReset = false;  // the last transmit was refused for that reason
  uint32_t activeProtocol = kProtocolUndefined;
  READER_TYPE readerType = kReaderUnknown;
  uintptr_t savedCard = 0;     // hCard before the running operation
  uintptr_t lastCallCard = 0;  // hCard of the last finished operation
};

struct PKCS_SLOT {
  int32_t id = -1;
  int32_t index = 0;  // negative for a slot without a reader
  PKCS_SLOT* next = nullptr;
  int64_t lastIoTick = 0;
  int32_t serial = 0;
  PathString name;  // the reader's name, made unique for a remote caller
  InlineBytes<kMaxAtrSize> atr;
  PCSC_SLOT pcsc;
};

// A slot layer. `apdu` and `ioctl` give the number of bytes received in `length`, which is never above `out.size()`.
struct PKCS_SLOT_TYPE {
  PKCS_SLOT_TYPE* next;
  int32_t slotCount;
  PKCS_SLOT* firstSlot;
  const char* name;

  Status (*init)();
  Status (*final)();
  Status (*initSlot)(PKCS_SLOT& slot);
  Status (*finalSlot)(PKCS_SLOT& slot);
  Status (*releaseSlot)(PKCS_SLOT& slot);
  Status (*noOperation)(PKCS_SLOT& slot);
  Status (*updateAllSlots)();
  Status (*lock)(PKCS_SLOT& slot);
  Status (*unlock)(PKCS_SLOT& slot, bool disconnect);
  Status (*apdu)(PKCS_SLOT& slot, ByteView command, MutableBytes out, size_t& length);
  Status (*reset)(PKCS_SLOT& slot);
  Status (*ioctl)(PKCS_SLOT& slot, uint32_t code, ByteView in, MutableBytes out, size_t& length);
  void (*unused)();                             // a place that no slot type fills
  Status (*clearReaderCache)(PKCS_SLOT& slot);  // optional
};

// The half of a token that command units need. TOKEN_CONTEXT builds on it.
struct SLOT_CONTEXT {
  PKCS_SLOT_TYPE* slotType = nullptr;
  PKCS_SLOT slot;
  Buffer exchangeBuffer;  // the last command of a dry run

  // Without a slot type, commands are encoded but reach no card.
  bool isDryRun() const { return slotType == nullptr; }
};

}  // namespace vornik
