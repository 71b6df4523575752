// What the engine finds out about a card when an operation first needs it.
#include "ostrel/engine/card_queries.h"

#include "ostrel/roles/pin_info_data.h"
#include "sim/md/access_rules.h"
#include "sim/md/md_card.h"
#include "sim/md/protocol.h"
#include "tests/ostrel/bound_token.h"

namespace vornik {
namespace {

class Interface : public BoundModel {
 protected:
  bool isContactless() {
    bool isCtl = false;
    EXPECT_EQ(osr_isContactless(token(), isCtl), kOk);
    return isCtl;
  }
};
FOR_MODELS(Interface, model.name == "contactless" || model.name == "plus");

TEST_P(Interface, IsWhatTheCardSays) { EXPECT_EQ(isContactless(), model().contactless); }

TEST_P(Interface, IsWhatTheSettingSaysWhenThereIsOne) {
  constexpr int kContact = 1;
  constexpr int kContactless = 2;
  sandbox.set("General", "ReaderType", model().contactless ? kContact : kContactless);
  EXPECT_EQ(isContactless(), !model().contactless);
}

// The card's condition for its PIN on the interface that the card has shown decides whether the PIN needs the channel.
// Where a setting has chosen the interface, either condition can ask for it.
TEST_P(Interface, DecidesWhereThePinTravelsByTheCardsWordOrTheStricterCondition) {
  constexpr int kUnset = 0;
  constexpr int kContact = 1;
  constexpr int kContactless = 2;
  const bool ownInterfaceWantsChannel = model().pinsNeedSecureMessaging;
  const struct {
    int readerType;
    bool isPinSM;
  } kCases[] = {{kUnset, ownInterfaceWantsChannel}, {kContact, true}, {kContactless, true}};
  for (const auto& [readerType, isPinSM] : kCases) {
    SCOPED_TRACE(readerType);
    sandbox.set("General", "ReaderType", readerType);
    swapCard();
    // The condition of the other interface asks for the channel.
    cardAs<sim::md::MdCard>().rewriteAnswers([this](const sim::Command& command, sim::Answer& answer) {
      if (command.ins != sim::md::ins::kGetDataOdd) return;
      const sim::Bytes other = {model().contactless ? uint8_t{0x8C} : uint8_t{0x9C}, 4};
      const auto found = std::ranges::search(answer.data, other);
      if (!found.empty()) *(found.end() + 3) |= sim::md::condition::kSecureMessaging;
    });
    bool found = !isPinSM;
    EXPECT_EQ(withToken([&](PkcsToken& token) { return osr_isPinSM(token, ROLES_PIN_USER, found); }), kOk);
    EXPECT_EQ(found, isPinSM);
  }
}

}  // namespace
}  // namespace vornik
