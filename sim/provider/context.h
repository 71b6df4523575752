// One context of the library, kept as the Windows base provider keeps it: a connection to a card, a CARD_DATA with the
// callbacks, and a transaction around every call.
#pragma once

#include <string>
#include <type_traits>

#include "sim/card.h"
#include "sim/provider/result.h"
#include "vornik/cardmod.h"

namespace sim {

// vornik.dll from the program's folder, loaded on first use. Throws if it cannot be loaded.
HMODULE library();
PFN_CARD_ACQUIRE_CONTEXT libraryEntry(HMODULE module = library());

class Context {
 public:
  // Connects to the card in the reader, and fills the caller's half of the record. Throws if there is no card.
  explicit Context(const std::string& reader);

  // Without a reader, for server mode.
  Context();

  ~Context();

  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  CARD_DATA& data() { return data_; }

  // CardAcquireContext for the card that is in the reader now, or in server mode when there is no reader.
  ResultCode acquire(DWORD version = CARD_DATA_CURRENT_VERSION);
  ResultCode release();

  // Any entry, in a transaction: `call(&CARD_DATA::pfnCardQueryFreeSpace, 0, &info)`. Throws if the entry is null.
  template <typename... Parameters>
  ResultCode call(DWORD (*CARD_DATA::*entry)(CARD_DATA*, Parameters...),
                  std::type_identity_t<Parameters>... arguments) {
    if (data_.*entry == nullptr) throw std::logic_error("the library has not filled this entry");
    const Transaction transaction(*this);
    return (data_.*entry)(&data_, arguments...);
  }

  // Keeps other programs off the card. Transactions nest, so one can span several calls. After a reset or a new
  // insertion it first reconnects. Without a card it does nothing, and the library is left to find that out.
  class Transaction {
   public:
    explicit Transaction(Context& context);
    ~Transaction();

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

   private:
    SCARDHANDLE card_;
    bool begun_ = false;
  };

  // One command straight through SCardTransmit, past the library.
  Result<Bytes> transmit(ByteView command);

 private:
  void readStatus();

  CARD_DATA data_{};
  Bytes atr_;
  DWORD protocol_ = 0;
  std::wstring cardName_ = L"Simulated card";
};

}  // namespace sim
