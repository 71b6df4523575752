// What the engine finds out about a card when it binds it.
#include "tests/ostrel/bound_token.h"

namespace vornik {
namespace {

class Interface : public BoundModel {};
FOR_MODELS(Interface, model.name == "contactless" || model.name == "plus");

TEST_P(Interface, IsWhatTheCardSays) { EXPECT_EQ(token().osr.isCtl, model().contactless); }

TEST_P(Interface, IsWhatTheSettingSaysWhenThereIsOne) {
  constexpr int kContact = 1;
  constexpr int kContactless = 2;
  sandbox.set("General", "ReaderType", model().contactless ? kContact : kContactless);
  EXPECT_EQ(token().osr.isCtl, !model().contactless);
}

}  // namespace
}  // namespace vornik
