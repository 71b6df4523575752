// One reader and the card in it. A test moves the card, watches the wire and arranges for things to go wrong; the
// resource manager passes it the calls of the programs. Each reader has a lock of its own, so readers work in parallel.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/pcsc/messages.h"
#include "sim/readers/firmware.h"
#include "sim/readers/t0.h"

namespace sim {

class Reader {
 public:
  // One SCardTransmit or, where there is a control code, one SCardControl. Any number can be a control code, 0 too.
  struct Exchange {
    Bytes command;
    Bytes answer{};
    std::optional<uint32_t> controlCode{};
  };

  enum class Mishap { kReset, kPulled };
  enum class Moment { kBeforeTheCardRunsIt, kAfterTheCardRanIt };

  Reader(std::string name, const ReaderKind& kind) : name_(std::move(name)), firmware_(kind) {}

  const std::string& name() const { return name_; }

  // The reader's own parts. Arrange and inspect them between calls, not during one.
  Firmware& firmware() { return firmware_; }
  Keypad& keypad() { return firmware_.keypad(); }

  // ---- The card ----

  void insert(std::shared_ptr<Card> card);  // takes the place of the one that is there
  void pull();
  void reinsert();   // the last card, whether it was pulled or not
  void resetCard();  // as another program would

  // ---- The log ----

  std::vector<Exchange> commands();
  std::vector<Exchange> controlCalls();
  size_t count(uint8_t instruction);
  void clearLog();
  void keepLog(bool keep);  // on at first; a long run that measures memory turns it off

  // ---- Trouble ----

  // Strikes once, at the n-th command from now (1 is the next). That command gets no answer.
  void interruptAt(size_t n, Mishap mishap, Moment moment = Moment::kBeforeTheCardRunsIt);

  // Calls off an interruption that is still to come, and tells whether there was one.
  bool cancelInterruption();

  // The next call of that kind fails with `status`, without reaching the reader.
  void failNext(PcscOperation operation, DWORD status);

  // Sees every answer on its way to the program, and may change it. It runs under the reader's lock.
  void rewriteAnswers(std::function<void(Exchange&)> hook);

  // Makes each command take as long as it and its answer would on a serial wire. 0 is no delay.
  void pace(uint32_t bitsPerSecond);

  // ---- For the resource manager ----

  // What a card handle last knew of the card. A handle that is behind gets warnings until it reconnects.
  struct Connection {
    uint32_t events = 0;
    uint32_t resets = 0;
  };

  PcscReply serve(Connection& connection, const PcscRequest& request);

 private:
  struct Interruption {
    size_t commandsLeft;
    Mishap mishap;
    Moment moment;
  };

  // All of these run under the lock.
  PcscReply state() const;
  PcscReply check(const Connection& connection) const;
  PcscReply connect(Connection& connection, uint32_t disposition);
  PcscReply disconnect(Connection& connection, uint32_t disposition);
  PcscReply endTransaction(Connection& connection, uint32_t disposition);
  PcscReply useCard(const Connection& connection, const PcscRequest& request);
  PcscReply transmit(const Connection& connection, ByteView command);
  PcscReply control(uint32_t code, ByteView input);
  PcscReply deliver(Exchange exchange);
  Bytes run(ByteView command);
  void dispose(Connection& connection, uint32_t disposition);
  void dropTransaction();
  void reset();
  void remove();

  const std::string name_;
  std::mutex mutex_;
  Firmware firmware_;

  std::shared_ptr<Card> card_;
  bool present_ = false;
  uint32_t events_ = 0;  // insertions and removals
  uint32_t resets_ = 0;
  T0Link t0_;

  const Connection* transactionOwner_ = nullptr;
  size_t transactionDepth_ = 0;
  std::condition_variable transactionEnded_;

  bool keepLog_ = true;
  std::vector<Exchange> commands_;
  std::vector<Exchange> controlCalls_;

  std::optional<Interruption> interruption_;
  std::map<PcscOperation, DWORD> failures_;
  std::function<void(Exchange&)> hook_;
  uint32_t bitsPerSecond_ = 0;
};

}  // namespace sim
