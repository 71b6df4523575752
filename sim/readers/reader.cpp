#include "sim/readers/reader.h"

#include <algorithm>
#include <utility>

#include "sim/readers/wire.h"

namespace sim {
namespace {

constexpr size_t kHeaderSize = 4;
constexpr size_t kInstructionOffset = 1;
constexpr int kEventCounterShift = 16;

// Asking after the reader or the connection, and letting go of it, never wait for another handle's transaction.
bool waitsForTransactions(PcscOperation operation) {
  return operation == PcscOperation::kBeginTransaction || operation == PcscOperation::kReconnect ||
         operation == PcscOperation::kTransmit || operation == PcscOperation::kControl;
}

}  // namespace

void Reader::insert(std::shared_ptr<Card> card) {
  const std::scoped_lock lock(mutex_);
  remove();
  card_ = std::move(card);
  present_ = true;
  ++events_;
  reset();
}

void Reader::pull() {
  const std::scoped_lock lock(mutex_);
  remove();
}

void Reader::reinsert() { insert(card_); }

void Reader::resetCard() {
  const std::scoped_lock lock(mutex_);
  reset();
}

std::vector<Reader::Exchange> Reader::commands() {
  const std::scoped_lock lock(mutex_);
  return commands_;
}

std::vector<Reader::Exchange> Reader::controlCalls() {
  const std::scoped_lock lock(mutex_);
  return controlCalls_;
}

size_t Reader::count(uint8_t instruction) {
  return static_cast<size_t>(std::ranges::count(commands(), instruction,
                                                [](const Exchange& each) { return each.command[kInstructionOffset]; }));
}

void Reader::clearLog() {
  const std::scoped_lock lock(mutex_);
  commands_.clear();
  controlCalls_.clear();
}

void Reader::keepLog(bool keep) {
  const std::scoped_lock lock(mutex_);
  keepLog_ = keep;
}

void Reader::interruptAt(size_t n, Mishap mishap, Moment moment) {
  const std::scoped_lock lock(mutex_);
  interruption_ = {n, mishap, moment};
}

bool Reader::cancelInterruption() {
  const std::scoped_lock lock(mutex_);
  return std::exchange(interruption_, std::nullopt).has_value();
}

void Reader::failNext(PcscOperation operation, DWORD status) {
  const std::scoped_lock lock(mutex_);
  failures_[operation] = status;
}

void Reader::rewriteAnswers(std::function<void(Exchange&)> hook) {
  const std::scoped_lock lock(mutex_);
  hook_ = std::move(hook);
}

void Reader::pace(uint32_t bitsPerSecond) {
  const std::scoped_lock lock(mutex_);
  bitsPerSecond_ = bitsPerSecond;
}

PcscReply Reader::serve(Connection& connection, const PcscRequest& request) {
  std::unique_lock lock(mutex_);
  if (const auto failure = failures_.extract(request.operation)) return refusal(failure.mapped());
  if (waitsForTransactions(request.operation)) {
    transactionEnded_.wait(lock, [&] { return transactionOwner_ == nullptr || transactionOwner_ == &connection; });
  }
  switch (request.operation) {
    case PcscOperation::kGetState: return state();
    case PcscOperation::kConnect: return connect(connection, SCARD_LEAVE_CARD);
    case PcscOperation::kReconnect: return connect(connection, request.argument);
    case PcscOperation::kDisconnect: return disconnect(connection, request.argument);
    case PcscOperation::kEndTransaction: return endTransaction(connection, request.argument);
    default: return useCard(connection, request);
  }
}

PcscReply Reader::state() const {
  const uint32_t counter = events_ << kEventCounterShift;
  if (!present_) return {.value = counter | SCARD_STATE_EMPTY};
  return {.value = counter | SCARD_STATE_PRESENT, .data = card_->atr()};
}

PcscReply Reader::check(const Connection& connection) const {
  if (connection.events != events_) return refusal(SCARD_W_REMOVED_CARD);
  if (connection.resets != resets_) return refusal(SCARD_W_RESET_CARD);
  return {};
}

PcscReply Reader::connect(Connection& connection, uint32_t disposition) {
  if (!present_) return refusal(SCARD_W_REMOVED_CARD);
  connection = {events_, resets_};
  dispose(connection, disposition);
  return {.value = static_cast<uint32_t>(card_->protocol())};
}

PcscReply Reader::disconnect(Connection& connection, uint32_t disposition) {
  if (transactionOwner_ == &connection) dropTransaction();
  if (transactionOwner_ == nullptr) dispose(connection, disposition);
  return {};
}

PcscReply Reader::endTransaction(Connection& connection, uint32_t disposition) {
  PcscReply reply = check(connection);
  if (transactionOwner_ != &connection)
    return reply.status != SCARD_S_SUCCESS ? reply : refusal(SCARD_E_NOT_TRANSACTED);
  dispose(connection, disposition);
  if (--transactionDepth_ == 0) dropTransaction();
  return reply;
}

PcscReply Reader::useCard(const Connection& connection, const PcscRequest& request) {
  if (PcscReply warning = check(connection); warning.status != SCARD_S_SUCCESS) return warning;
  const auto protocol = static_cast<uint32_t>(card_->protocol());
  switch (request.operation) {
    case PcscOperation::kBeginTransaction:
      transactionOwner_ = &connection;
      ++transactionDepth_;
      return {};
    case PcscOperation::kStatus: return {.value = protocol, .data = card_->atr(), .reader = name_};
    case PcscOperation::kTransmit:
      return request.argument == protocol ? transmit(connection, request.data) : refusal(SCARD_E_PROTO_MISMATCH);
    case PcscOperation::kControl: return control(request.argument, request.data);
    default: return refusal(SCARD_E_UNSUPPORTED_FEATURE);
  }
}

PcscReply Reader::transmit(const Connection& connection, ByteView command) {
  if (command.size() < kHeaderSize) return refusal(SCARD_E_INVALID_PARAMETER);
  if (!interruption_ || --interruption_->commandsLeft > 0) {
    return deliver({Bytes(command.begin(), command.end()), run(command)});
  }

  const Interruption interruption = *interruption_;
  interruption_.reset();
  if (interruption.moment == Moment::kAfterTheCardRanIt) run(command);
  if (interruption.mishap == Mishap::kReset) {
    reset();
  } else {
    remove();
  }
  if (keepLog_) commands_.push_back({Bytes(command.begin(), command.end())});
  return check(connection);
}

Bytes Reader::run(ByteView command) {
  if (auto answer = firmware_.pseudoCommand(command, *card_)) return *answer;
  return card_->protocol() == Protocol::kT0 ? t0_.exchange(*card_, command) : card_->process(command);
}

PcscReply Reader::control(uint32_t code, ByteView input) {
  const std::optional<Bytes> output = firmware_.control(code, input, *card_);
  const PcscReply reply = deliver({Bytes(input.begin(), input.end()), output.value_or(Bytes()), code});
  return output ? reply : refusal(ERROR_INVALID_FUNCTION);
}

PcscReply Reader::deliver(Exchange exchange) {
  if (hook_) hook_(exchange);
  const bool onTheWire = !exchange.controlCode;
  if (onTheWire && bitsPerSecond_ != 0) waitForWire(exchange.command.size() + exchange.answer.size(), bitsPerSecond_);
  if (keepLog_) (onTheWire ? commands_ : controlCalls_).push_back(exchange);
  return {.data = std::move(exchange.answer)};
}

// A handle is not warned of a reset that it asked for.
void Reader::dispose(Connection& connection, uint32_t disposition) {
  if (disposition == SCARD_LEAVE_CARD || connection.events != events_) return;
  reset();
  connection.resets = resets_;
}

void Reader::dropTransaction() {
  transactionOwner_ = nullptr;
  transactionDepth_ = 0;
  transactionEnded_.notify_all();
}

void Reader::reset() {
  card_->reset();
  t0_ = {};
  ++resets_;
}

void Reader::remove() {
  if (!present_) return;
  reset();
  present_ = false;
  ++events_;
  dropTransaction();
}

}  // namespace sim
