#include "sim/client_service.h"

#include <ctime>

#include "sim/foreign_objects.h"

namespace sim {
namespace {

using Answer = ClientService::Answer;
using StoredPin = ClientService::StoredPin;

constexpr DWORD kPipeBufferSize = 0x10000;
constexpr DWORD kPatienceMs = 10'000;
constexpr uint32_t kFound = 0;

// Owned by the service's account, and open to every client.
Handle createMutex(const std::string& name, const std::string& owner) {
  return own(CreateMutexA(OpenSecurity(owner).get(), FALSE, name.c_str()), "service mutex");
}

Handle createPipe(const std::string& name, const std::string& owner) {
  return own(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_BYTE, 1,
                              kPipeBufferSize, kPipeBufferSize, 0, OpenSecurity(owner).get()),
             "service pipe");
}

Answer getValue(const std::map<std::string, Bytes>& values, const std::string& key) {
  const auto found = values.find(key);
  if (found == values.end()) return {encodeNumber(ClientService::kNotFound)};
  return {encodeNumber(kFound), found->second};
}

void setValue(std::map<std::string, Bytes>& values, const std::string& key, const Bytes& value) {
  if (value.empty()) {
    values.erase(key);
  } else {
    values[key] = value;
  }
}

Answer getPin(const std::map<std::string, StoredPin>& pins, const std::string& key) {
  const auto found = pins.find(key);
  if (found == pins.end()) return {encodeNumber(ClientService::kNotFound)};
  const StoredPin& stored = found->second;
  return {encodeNumber(kFound), encodeNumber(stored.storedAt), encodeNumber(static_cast<uint32_t>(stored.pin.size())),
          stored.pin};
}

void setPin(std::map<std::string, StoredPin>& pins, const std::string& key, PipeStream& client) {
  StoredPin stored;
  stored.storedAt = static_cast<uint32_t>(std::time(nullptr));
  stored.owner = client.readText();
  stored.pin = client.readBlob();
  for (uint32_t left = client.readNumber(); left > 0; --left) {
    const std::string name = client.readText();
    stored.extensions[name] = client.readBlob();
  }
  if (stored.pin.empty()) {
    pins.erase(key);
  } else {
    pins[key] = stored;
  }
}

}  // namespace

ClientService::ClientService(const std::string& suffix, const char* owner, const char* pipeOwner)
    : pipeName_(kPipeName + suffix),
      liveMutex_(createMutex(kLiveMutexName + suffix, owner)),
      clientMutex_(createMutex(kClientMutexName + suffix, owner)),
      pipe_(createPipe(pipeName_, pipeOwner != nullptr ? pipeOwner : owner)),
      thread_(&ClientService::run, this) {
  while (!running_) Sleep(1);
}

ClientService::~ClientService() {
  WaitNamedPipeA(pipeName_.c_str(), kPatienceMs);
  running_ = false;
  knock(pipeName_);
  thread_.join();
}

ClientService::State ClientService::state() {
  State copy;
  edit([&](const State& state) { copy = state; });
  return copy;
}

void ClientService::edit(const std::function<void(State&)>& change) {
  // The pipe has a single instance, which is free again only when the last request is done.
  WaitNamedPipeA(pipeName_.c_str(), kPatienceMs);
  const std::scoped_lock lock(mutex_);
  change(state_);
}

void ClientService::rewriteAnswers(AnswerHook hook) {
  edit([&](const State&) { hook_ = std::move(hook); });
}

void ClientService::run() {
  WaitForSingleObject(liveMutex_.get(), INFINITE);
  running_ = true;
  PipeStream client(pipe_.get());
  for (client.accept(); running_; client.accept()) {
    try {
      serve(client);
    } catch (const BrokenStream&) {  // a request that breaks off changes nothing
    }
    DisconnectNamedPipe(pipe_.get());
  }
  ReleaseMutex(liveMutex_.get());
}

void ClientService::serve(PipeStream& client) {
  const Request request{static_cast<Opcode>(client.readNumber()), client.readText(), client.readText()};
  const std::scoped_lock lock(mutex_);
  state_.requests.push_back(request);
  Answer answer = carryOut(request, client);
  if (hook_) hook_(request, answer);
  for (const Bytes& field : answer) client.write(field);
  FlushFileBuffers(pipe_.get());  // hanging up would discard what the client has not read yet
}

Answer ClientService::carryOut(const Request& request, PipeStream& client) {
  switch (request.opcode) {
    case Opcode::kGetSerial: return getValue(state_.serials, request.key);
    case Opcode::kGetMarker: return getValue(state_.markers, request.key);
    case Opcode::kGetPin: return getPin(state_.pins, request.key);
    case Opcode::kSetSerial: setValue(state_.serials, request.key, client.readBlob()); break;
    case Opcode::kSetMarker: setValue(state_.markers, request.key, client.readBlob()); break;
    case Opcode::kSetPin: setPin(state_.pins, request.key, client); break;
    case Opcode::kBalloon: state_.balloons.push_back({client.readNumber(), client.readBlob()}); break;
  }
  return {};
}

}  // namespace sim
