// What the engine finds out about a card when an operation first needs it.
#include "ostrel/engine/card_queries.h"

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

}  // namespace
}  // namespace vornik
