// The simulated .NET card: a card module service behind one proprietary instruction.
#pragma once

#include <string>
#include <vector>

#include "sim/common/command.h"
#include "sim/credentials.h"
#include "sim/inspectable_card.h"
#include "sim/models.h"
#include "sim/net/assembler.h"
#include "sim/net/service.h"

namespace sim::net {

class NetCard final : public InspectableCard {
 public:
  NetCard(const Model& model, const Credentials& credentials);

  Bytes atr() const override;
  Protocol protocol() const override { return service_.model.protocol; }
  void reset() override;
  Bytes process(ByteView command) override;

  Bytes cardId() const override { return cardId_; }
  bool isLoggedIn(Role role) const override { return service_.roles.isLoggedIn(role); }
  int triesLeft(Role role) const override { return service_.roles.triesLeft(role); }
  Bytes secret(Role role) const override { return service_.roles.secret(role); }
  std::optional<Bytes> namedFile(std::string_view directory, std::string_view name) const override;
  size_t freeMemory() const override { return service_.freeMemory(); }

  // For a test to set the card up or look into it.
  Service& service() { return service_; }
  const Service& service() const { return service_; }

  // A line for each remote call, such as `readFile("cardcf", 6)` or `deleteFile("cardid") refused: access denied`.
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  Answer run(const Command& command);
  Answer select(const Command& command);
  Answer verify(const Command& command);
  Answer remoteCall(const Command& command);
  Bytes invoke(ByteView request, std::string& logLine);

  Bytes cardId_;
  Service service_;
  Assembler assembler_;
  bool selected_ = false;
  std::vector<std::string> calls_;
};

}  // namespace sim::net
