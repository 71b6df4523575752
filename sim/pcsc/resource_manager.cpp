#include "sim/pcsc/resource_manager.h"

#include <algorithm>

namespace sim {

Reader& ResourceManager::addReader(const ReaderKind& kind) {
  const std::scoped_lock lock(mutex_);
  return readers_.emplace_back(std::string(kind.name) + " " + std::to_string(readers_.size()), kind);
}

PcscReply ResourceManager::serve(const PcscRequest& request) {
  switch (request.operation) {
    case PcscOperation::kEstablishContext: return establishContext();
    case PcscOperation::kReleaseContext: return releaseContext(request.handle);
    case PcscOperation::kGetState:
    case PcscOperation::kConnect: return serveReader(request);
    default: return serveCard(request);
  }
}

PcscReply ResourceManager::establishContext() {
  const std::scoped_lock lock(mutex_);
  contexts_.insert(++nextHandle_);
  return {.handle = nextHandle_};
}

PcscReply ResourceManager::releaseContext(uint32_t context) {
  std::unique_lock lock(mutex_);
  if (contexts_.erase(context) == 0) return refusal(SCARD_E_INVALID_HANDLE);
  const auto cards = cards_;
  lock.unlock();

  for (const auto& [handle, card] : cards) {
    if (card.context == context) serveCard({PcscOperation::kDisconnect, handle, SCARD_LEAVE_CARD});
  }
  return {};
}

PcscReply ResourceManager::serveReader(const PcscRequest& request) {
  std::unique_lock lock(mutex_);
  if (!contexts_.contains(request.handle)) return refusal(SCARD_E_INVALID_HANDLE);
  const auto reader = std::ranges::find(readers_, request.reader, &Reader::name);
  if (reader == readers_.end()) return refusal(SCARD_E_UNKNOWN_READER);
  lock.unlock();

  const auto connection = std::make_shared<Reader::Connection>();
  PcscReply reply = reader->serve(*connection, request);
  if (request.operation == PcscOperation::kConnect && reply.status == SCARD_S_SUCCESS) {
    lock.lock();
    reply.handle = ++nextHandle_;
    cards_[reply.handle] = {request.handle, &*reader, connection};
  }
  return reply;
}

PcscReply ResourceManager::serveCard(const PcscRequest& request) {
  std::unique_lock lock(mutex_);
  const auto found = cards_.find(request.handle);
  if (found == cards_.end()) return refusal(SCARD_E_INVALID_HANDLE);
  const CardHandle card = found->second;
  if (request.operation == PcscOperation::kDisconnect) cards_.erase(found);
  lock.unlock();

  return card.reader->serve(*card.connection, request);
}

}  // namespace sim
