// What the library is measured in: private settings, the client service, and readers with enrolled cards.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "sim/client_service.h"
#include "sim/models.h"
#include "sim/pcsc/resource_manager.h"
#include "sim/provider/provider.h"
#include "tests/support/sandbox.h"
#include "tests/support/service_redirect.h"

namespace bench {

inline constexpr BYTE kAllContainers = 15;

// Every card has the first of these keys, and a full card has both.
inline constexpr sim::KeySlot kRsaKey{0, AT_KEYEXCHANGE};
inline constexpr sim::KeySlot kEcKey{kAllContainers - 1, AT_ECDSA_P256};

using Work = std::function<void()>;
using Session = std::unique_ptr<sim::Provider>;
using Exchanges = std::vector<sim::Reader::Exchange>;

// One for the process, since the library reads some settings only once. Whatever fails, here or below, throws.
class World {
 public:
  World();

  const support::Sandbox& sandbox() const { return sandbox_; }

  // A new reader, whose card has a key and a certificate in that many containers. Neither keeps a log.
  sim::Reader& addCard(BYTE containers);

  // Takes the card out and puts it back, so that the service forgets it. The cache files stay.
  void reinsert(sim::Reader& reader);

  // The service notes every request, and the redirect every opening of the service's process, which would pass for a
  // leak.
  void clearServiceLog();

  // A second copy of the library, which traces. The first has read its trace settings already, and stays silent.
  PFN_CARD_ACQUIRE_CONTEXT loadTracingLibrary();

 private:
  const support::Sandbox sandbox_;
  const sim::Credentials credentials_ = sim::Credentials::generate();
  sim::ResourceManager pcsc_;
  sim::ClientService service_{sandbox_.id()};
  std::list<support::ServiceRedirect> redirects_;
};

// ---- What Windows does with a card ----

Session bind(sim::Reader& reader, PFN_CARD_ACQUIRE_CONTEXT library = sim::libraryEntry());
Session bindAndLogIn(sim::Reader& reader, PFN_CARD_ACQUIRE_CONTEXT library = sim::libraryEntry());

// Reads a full card's identity, container map, public keys and certificates.
void listContainers(sim::Provider& session);

void sign(sim::Provider& session, sim::KeySlot key = kRsaKey);

// The uses of a full card's private keys, by name.
std::vector<std::pair<std::string, Work>> keyOperations(sim::Provider& session);

// The commands that the reader carries while `work` runs.
Exchanges commandsOf(sim::Reader& reader, const Work& work);

}  // namespace bench
