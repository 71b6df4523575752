#include "sim/pcsc/remote.h"

#include "sim/common/bytes.h"
#include "sim/pipe_stream.h"

namespace sim {
namespace {

constexpr DWORD kPipeBufferSize = 0x4000;

Handle createInstance(const std::string& name) {
  return own(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES,
                              kPipeBufferSize, kPipeBufferSize, 0, nullptr),
             "pipe to the readers");
}

// Requests and replies have the same shape.
void send(PipeStream& stream, uint32_t first, uint32_t handle, uint32_t third, ByteView data, const std::string& name) {
  stream.write(
      join({encodeNumber(first), encodeNumber(handle), encodeNumber(third), encodeBlob(data), encodeText(name)}));
}

template <typename Message, typename First>
Message receive(PipeStream& stream) {
  return {static_cast<First>(stream.readNumber()), stream.readNumber(), stream.readNumber(), stream.readBlob(),
          stream.readText()};
}

}  // namespace

SharedReaders::SharedReaders(PcscServer& server, std::string pipeName)
    : server_(server),
      pipeName_(std::move(pipeName)),
      listener_([this, first = createInstance(pipeName_)]() mutable { listen(std::move(first)); }) {}

SharedReaders::~SharedReaders() {
  listening_ = false;
  knock(pipeName_);
}

void SharedReaders::listen(Handle pipe) {
  std::vector<std::jthread> conversations;
  while (listening_) {
    PipeStream(pipe.get()).accept();
    Handle next = createInstance(pipeName_);
    conversations.emplace_back([this, accepted = std::move(pipe)] { converse(accepted); });
    pipe = std::move(next);
  }
}

void SharedReaders::converse(const Handle& pipe) {
  PipeStream stream(pipe.get());
  try {
    for (;;) {
      const auto request = receive<PcscRequest, PcscOperation>(stream);
      const PcscReply reply = server_.serve(request);
      if (request.operation == PcscOperation::kEstablishContext) {
        const std::scoped_lock lock(mutex_);
        contexts_.insert(reply.handle);
      }
      send(stream, reply.status, reply.handle, reply.value, reply.data, reply.reader);
    }
  } catch (const BrokenStream&) {
    releaseContexts();  // the other process keeps its pipes open to the end
  }
}

void SharedReaders::releaseContexts() {
  const std::scoped_lock lock(mutex_);
  for (const uint32_t context : contexts_) server_.serve({PcscOperation::kReleaseContext, context});
  contexts_.clear();
}

PcscReply RemoteReaders::serve(const PcscRequest& request) {
  try {
    Handle pipe = takePipe();
    PipeStream stream(pipe.get());
    send(stream, static_cast<uint32_t>(request.operation), request.handle, request.argument, request.data,
         request.reader);
    auto reply = receive<PcscReply, DWORD>(stream);
    const std::scoped_lock lock(mutex_);
    idlePipes_.push_back(std::move(pipe));
    return reply;
  } catch (const std::runtime_error&) {
    return refusal(SCARD_E_SERVICE_STOPPED);
  }
}

Handle RemoteReaders::takePipe() {
  const std::scoped_lock lock(mutex_);
  if (idlePipes_.empty()) {
    WaitNamedPipeA(pipeName_.c_str(), NMPWAIT_WAIT_FOREVER);
    return own(CreateFileA(pipeName_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
               "pipe to the readers");
  }
  Handle pipe = std::move(idlePipes_.back());
  idlePipes_.pop_back();
  return pipe;
}

}  // namespace sim
