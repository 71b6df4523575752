// Finding the applet again after something else has had the card.
#include "ostrel/channel/applet.h"

#include "sim/md/md_card.h"
#include "tests/ostrel/bound_token.h"

namespace vornik {
namespace {

using AppletSelection = BoundToken;

TEST_F(AppletSelection, ReplacesAChannelThatTheCardHasDropped) {
  useModel("fips");
  sim::md::MdCard& md = cardAs<sim::md::MdCard>();
  ASSERT_EQ(osr_selectApplet(token(), Renew::kNo), kOk);
  const int openings = md.channelOpenings();

  md.process(sim::fromHex("00 84 00 00 08"));  // any plain command ends the card's session
  ASSERT_EQ(osr_selectApplet(token(), Renew::kNo), kOk);
  EXPECT_EQ(md.channelOpenings(), openings + 1);
  EXPECT_EQ(md.log().back().command.ins, kInsCheckApplet);
  EXPECT_TRUE(sim::md::isSecured(md.log().back().command));
}

}  // namespace
}  // namespace vornik
