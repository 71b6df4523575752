#include "sim/provider/context.h"

#include "sim/handle.h"
#include "sim/provider/caller_heap.h"
#include "sim/provider/padding.h"

namespace sim {
namespace {

constexpr const char* kLibraryName = "vornik.dll";
constexpr DWORD kAnyProtocol = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
constexpr DWORD kMaxAtrSize = 36;
constexpr DWORD kMaxAnswerSize = 4098;

}  // namespace

HMODULE library() {
  static const HMODULE module = LoadLibraryA(kLibraryName);
  if (module == nullptr) throwWindowsError(kLibraryName);
  return module;
}

PFN_CARD_ACQUIRE_CONTEXT libraryEntry(HMODULE module) {
  return reinterpret_cast<PFN_CARD_ACQUIRE_CONTEXT>(
      reinterpret_cast<void*>(GetProcAddress(module, "CardAcquireContext")));
}

Context::Context() {
  data_.dwVersion = CARD_DATA_CURRENT_VERSION;
  data_.pfnCspAlloc = caller_heap::allocate;
  data_.pfnCspReAlloc = caller_heap::reallocate;
  data_.pfnCspFree = caller_heap::release;
  data_.pfnCspPadData = padForSigning;
}

Context::Context(const std::string& reader) : Context() {
  data_.pwszCardName = cardName_.data();
  mustSucceed(SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &data_.hSCardCtx), "SCardEstablishContext");
  mustSucceed(
      SCardConnectA(data_.hSCardCtx, reader.c_str(), SCARD_SHARE_SHARED, kAnyProtocol, &data_.hScard, &protocol_),
      "SCardConnect");
  readStatus();
}

Context::~Context() {
  if (data_.pvVendorSpecific != nullptr && data_.pfnCardDeleteContext != nullptr) release();
  if (data_.hSCardCtx != 0) SCardReleaseContext(data_.hSCardCtx);
}

ResultCode Context::acquire(DWORD version) {
  const bool serverMode = atr_.empty();
  if (!serverMode) readStatus();
  data_.dwVersion = version;
  return libraryEntry()(&data_, serverMode ? CARD_SECURE_KEY_INJECTION_NO_CARD_MODE : 0);
}

ResultCode Context::release() { return call(&CARD_DATA::pfnCardDeleteContext); }

Result<Bytes> Context::transmit(ByteView command) {
  const SCARD_IO_REQUEST protocol = {protocol_, sizeof protocol};
  Bytes answer(kMaxAnswerSize);
  DWORD size = kMaxAnswerSize;
  const ResultCode status = SCardTransmit(data_.hScard, &protocol, command.data(), static_cast<DWORD>(command.size()),
                                          nullptr, answer.data(), &size);
  answer.resize(status.ok() ? size : 0);
  return {status, answer};
}

void Context::readStatus() {
  const Transaction transaction(*this);
  Bytes atr(kMaxAtrSize);
  DWORD size = kMaxAtrSize;
  if (!ResultCode(SCardStatusA(data_.hScard, nullptr, nullptr, nullptr, &protocol_, atr.data(), &size)).ok()) return;
  atr.resize(size);
  atr_ = atr;
  data_.pbAtr = atr_.data();
  data_.cbAtr = size;
}

Context::Transaction::Transaction(Context& context) : card_(context.data_.hScard) {
  if (card_ == 0) return;
  ResultCode status = SCardBeginTransaction(card_);
  while (status == SCARD_W_RESET_CARD || status == SCARD_W_REMOVED_CARD) {
    DWORD protocol = 0;
    if (!ResultCode(SCardReconnect(card_, SCARD_SHARE_SHARED, kAnyProtocol, SCARD_LEAVE_CARD, &protocol)).ok()) return;
    context.protocol_ = protocol;
    status = SCardBeginTransaction(card_);
  }
  begun_ = status.ok();
}

Context::Transaction::~Transaction() {
  if (begun_) SCardEndTransaction(card_, SCARD_LEAVE_CARD);
}

}  // namespace sim
