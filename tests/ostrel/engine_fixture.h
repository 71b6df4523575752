// A token bound to a simulated MD card, for those of the engine's operations that no entry of the minidriver reaches.
#pragma once

#include "ostrel/engine/descriptors.h"
#include "ostrel/table/sync.h"
#include "sim/models.h"
#include "sim/pcsc/resource_manager.h"
#include "sim/provider/context.h"
#include "tests/pkcs11/token_fixture.h"
#include "tool/pcsc/pcsc.h"

namespace vornik {

// Construction inserts the card and connects to the reader, but leaves the token unbound, so that
// a derived test can still change the reader or the card before it calls bind().
class EngineTest : public CoreTest {
 protected:
  EngineTest(std::string_view modelName, const sim::ReaderKind& kind)
      : model(*sim::findModel(modelName)), reader(pcsc.addReader(kind)) {
    // The card was made with generated credentials; publishing them as settings lets code that
    // reads the settings find the same values.
    for (const auto& [name, value] : credentials.settings()) platform.set("Credentials", name, value);
    reader.insert(insertedCard);
    // The connection is opened after the card is inserted, because bind() takes the card handle
    // and the ATR from it.
    connection_.emplace(reader.name());
  }
  ~EngineTest() override { destroyToken(token); }

  // Arrange the reader first.
  Status bind() {
    token.slotType = &pcscSlotType;
    token.slot.name = PathString(reader.name());
    token.slot.pcsc.hCard = connection_->data().hScard;
    token.slot.pcsc.activeProtocol = model.protocol == sim::Protocol::kT0 ? kProtocolT0 : kProtocolT1;
    TRY(token.slot.atr.assign({connection_->data().pbAtr, connection_->data().cbAtr}));
    TRY(osr_defineProperties());
    TRY(osr_attachReaderState(token));
    TRY(engine.init(token));
    token.engine = &engine;
    token.cardTokenClass = engine.cardTokenClass;
    token.cardmdEngine = engine.cardmdEngine;
    // Serial number and marker are fetched before the loop below, since the caches are initialised
    // with the one and begin their transaction with the other.
    TRY(engine.getSN(token, token.serial));
    TRY(engine.getMarker(token, token.marker));
    for (TOKEN_CACHE* cache : {&token.publicCache, &token.privateCache}) {
      vkCacheInit(*cache, cache == &token.publicCache, token.serial);
      ignoreStatus(vkCacheBeginTransaction(*cache, token.marker));
    }
    // The last step, as it works on a token whose engine, serial number and caches are in place.
    return engine.postInit(token);
  }

  // Members are initialised in the order of their declaration, so the credentials and the model
  // must stay ahead of the card made from them, and the resource manager ahead of the reader it
  // adds.
  const OSR_ENGINE& engine = osrMdEngine;
  const sim::Credentials credentials = sim::Credentials::generate();
  const sim::Model& model;
  const std::shared_ptr<sim::InspectableCard> insertedCard = sim::makeCard(model, credentials);
  sim::ResourceManager pcsc;
  sim::Reader& reader;
  PkcsToken& token = *newToken();

 private:
  std::optional<sim::Context> connection_;
};

}  // namespace vornik
