#include "sim/net/net_card.h"

#include <algorithm>

#include "sim/common/bytes.h"
#include "sim/common/random.h"
#include "sim/net/factory.h"
#include "sim/net/methods.h"

namespace sim::net {
namespace {

constexpr uint8_t kIsoClass = 0x00;
constexpr uint8_t kProprietaryClass = 0x80;
constexpr uint8_t kVerify = 0x20;
constexpr uint8_t kSelect = 0xA4;
constexpr uint8_t kRemoteCall = 0xC2;

constexpr uint16_t kSelectByName = 0x0400;
constexpr uint8_t kPinFiller = 0xFF;
constexpr int kMostTriesInStatus = 0x0F;

AnswerForm answerForm(const Model& model) { return model.version.major < 7 ? AnswerForm::kTyped : AnswerForm::kPlain; }

// Retry counters are no part of the storage, so a refused call still costs its try.
Result runAtomically(const Method& method, Service& service, const Arguments& arguments) {
  Storage before = service.storage;
  try {
    Result result = method.run(service, arguments);
    demand(service.storage.memoryUsed() <= service.model.memory, kOutOfMemory, "card full");
    return result;
  } catch (...) {
    service.storage = std::move(before);
    throw;
  }
}

}  // namespace

NetCard::NetCard(const Model& model, const Credentials& credentials)
    : cardId_(randomBytes(kCardIdSize)), service_(personalise(model, credentials, cardId_)) {}

Bytes NetCard::atr() const { return fromHex(service_.model.atr); }

void NetCard::reset() {
  selected_ = false;
  assembler_.reset();
  service_.roles.reset();
  service_.sessionKeys.reset();
}

Bytes NetCard::process(ByteView command) {
  try {
    return encodeAnswer(run(parseCommand(command)));
  } catch (const Refusal& refusal) {
    return encodeAnswer({.status = refusal.status()});
  }
}

std::optional<Bytes> NetCard::namedFile(std::string_view directory, std::string_view name) const {
  try {
    return service_.storage.files.file(pathOf(directory, name)).data;
  } catch (const Exception&) {
    return std::nullopt;
  }
}

Answer NetCard::run(const Command& command) {
  require(command.cla == kIsoClass || command.cla == kProprietaryClass, sw::kUnknownClass);
  if (command.cla == kProprietaryClass && command.ins == kRemoteCall) return remoteCall(command);
  assembler_.reset();
  if (command.cla == kIsoClass && command.ins == kSelect) return select(command);
  if (command.cla == kIsoClass && command.ins == kVerify) return verify(command);
  throw Refusal(sw::kUnknownInstruction);
}

Answer NetCard::select(const Command& command) {
  require(command.parameters() == kSelectByName, sw::kWrongParameters);
  require(command.data == bytesOf(kServiceName), sw::kFileNotFound);
  selected_ = true;
  return {};
}

// A PIN pad cannot make remote calls, so the service, once selected, takes a PIN by VERIFY too.
Answer NetCard::verify(const Command& command) {
  const Role role = command.p2;
  require(selected_, sw::kUnknownInstruction);
  require(command.p1 == 0, sw::kWrongParameters);
  require(role >= kUser && role <= kLastRole && role != kAdmin, sw::kReferenceNotFound);
  require(!command.data.empty(), sw::kWrongLength);
  try {
    service_.roles.logIn(role, bytesOf(withoutTrailing(command.data, kPinFiller)));
    return {};
  } catch (const Exception&) {
    require(triesLeft(role) > 0, sw::kBlocked);
    return {.status = static_cast<StatusWord>(sw::kTriesLeft | std::min(triesLeft(role), kMostTriesInStatus))};
  }
}

Answer NetCard::remoteCall(const Command& command) {
  require(command.parameters() == 0, sw::kWrongParameters);
  const std::optional<Bytes> request = assembler_.add(command.data);
  if (!request) return {};

  std::string& logLine = calls_.emplace_back("unknown call");
  try {
    return {.data = invoke(*request, logLine)};
  } catch (const Exception& exception) {
    logLine.append(" refused: ").append(exception.message);
    return {.data = encodeException(exception, answerForm(service_.model))};
  }
}

Bytes NetCard::invoke(ByteView request, std::string& logLine) {
  const auto [hash, encodedArguments] = parseRequest(request);
  const Method& method = findMethod(service_.model.version, hash);
  logLine = method.name;
  demand(!service_.missingMethods.contains(method.name), kNotImplemented, "no such method");
  const Arguments arguments(encodedArguments, method.parameters);
  logLine.append("(").append(arguments.describe()).append(")");
  return encodeResult(runAtomically(method, service_, arguments), answerForm(service_.model));
}

}  // namespace sim::net
