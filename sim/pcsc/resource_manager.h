// The machine's smart card resource manager: its readers, and the contexts and card handles that programs hold.
// While it lives it answers the PC/SC calls of this process, from any thread.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "sim/pcsc/installation.h"
#include "sim/readers/reader.h"

namespace sim {

class ResourceManager : public PcscServer {
 public:
  // Plugs in an empty reader. As on Windows, its name is its kind's with a number added.
  Reader& addReader(const ReaderKind& kind = kPlainReader);

  PcscReply serve(const PcscRequest& request) override;

 private:
  struct CardHandle {
    uint32_t context;
    Reader* reader;
    std::shared_ptr<Reader::Connection> connection;
  };

  PcscReply establishContext();
  PcscReply releaseContext(uint32_t context);
  PcscReply serveReader(const PcscRequest& request);
  PcscReply serveCard(const PcscRequest& request);

  // Guards the tables only. It is not held while a reader works or waits.
  std::mutex mutex_;
  std::list<Reader> readers_;
  std::set<uint32_t> contexts_;
  std::map<uint32_t, CardHandle> cards_;
  uint32_t nextHandle_ = 0x1000;

  PcscInstallation installation_{*this};
};

}  // namespace sim
