// One set of readers for two processes: the first shares its resource manager over a named pipe, the second uses it.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "sim/handle.h"
#include "sim/pcsc/installation.h"

namespace sim {

// Serves one other process. When that ends, however it ends, its contexts are released and with them its transactions.
// Destroy the object only after the process has ended.
class SharedReaders {
 public:
  SharedReaders(PcscServer& server, std::string pipeName);
  ~SharedReaders();

 private:
  void listen(Handle pipe);
  void converse(const Handle& pipe);
  void releaseContexts();

  PcscServer& server_;
  const std::string pipeName_;
  std::mutex mutex_;
  std::set<uint32_t> contexts_;
  std::atomic<bool> listening_ = true;
  std::jthread listener_;
};

// Answers this process's PC/SC calls from the readers that another one shares.
class RemoteReaders : public PcscServer {
 public:
  explicit RemoteReaders(std::string pipeName) : pipeName_(std::move(pipeName)) {}

  PcscReply serve(const PcscRequest& request) override;

 private:
  Handle takePipe();

  const std::string pipeName_;
  std::mutex mutex_;
  std::vector<Handle> idlePipes_;  // a call may wait for a transaction, so each call under way has a pipe to itself
  PcscInstallation installation_{*this};
};

}  // namespace sim
