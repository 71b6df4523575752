/*
 * Follows a key and its certificate through their shared life: enrolment, reading by another
 * process or from the caches, renewal, a change of role and removal. Most tests work in container
 * 1, whose two certificate files are kxc01 and ksc01. They compare what the provider tells with
 * the commands that reach the reader or with the card's own records, so a stale cache cannot pass
 * for a correct card.
 */
#include <gmock/gmock.h>

#include "sim/md/md_card.h"
#include "tests/support/certificates.h"
#include "tests/support/keys.h"
#include "tests/support/scenario.h"

namespace {

using namespace support;
using sim::Bytes;

constexpr sim::KeySlot kExchange{1, AT_KEYEXCHANGE};
constexpr sim::KeySlot kSignature{1, AT_SIGNATURE};

class Enrolment : public ModelScenario {
 protected:
  void SetUp() override { ASSERT_OK(login()); }
};
FOR_EVERY_MODEL(Enrolment);

TEST_P(Enrolment, IsAllThereForASecondProcess) {
  const Bytes certificate = enrol(provider(), kExchange, 2048, "logon", kForLogon);
  const Bytes roots = bundleOf({realAuthorities().at(0), realAuthorities().at(1)});
  // The files are marked as changed before the write, as for any change that others should notice.
  ASSERT_OK(provider().bump(sim::Provider::Freshness::kFiles));
  ASSERT_OK(provider().putFile("mscp/msroots", roots));
  // The pieces stand in the order in which readAll appends them. They are read after the last
  // change, and the key's certificate is expected packed while the roots come back plain.
  const Bytes expected = sim::join({*provider().publicKey(kExchange), *provider().readFile("mscp/cmapfile"),
                                    packed(certificate), *provider().readFile("cardcf"), roots});
  ASSERT_OK(provider().logout());

  // The reads come before the login, so they must work without a PIN; only the signature needs
  // one.
  const GuestStep readAll = [](Guest& guest) {
    guest.output = *guest.provider.publicKey(kExchange);
    for (const char* path : {"mscp/cmapfile", "mscp/kxc01", "cardcf", "mscp/msroots"}) {
      sim::append(guest.output, *guest.provider.readFile(path));
    }
    ASSERT_OK(guest.provider.login(guest.input));
    EXPECT_TRUE(signsWith(guest.provider, kExchange));
  };
  EXPECT_EQ(inSecondProcess(readAll, {.input = sim::bytesOf(pin())}), expected);
  // As on another machine.
  sandbox.clearCaches();
  // With the caches gone, the same bytes have to come from the card itself.
  EXPECT_EQ(inSecondProcess(readAll, {.input = sim::bytesOf(pin())}), expected);
}

TEST_P(Enrolment, IsReadAgainWithoutACommand) {
  startService();
  enrol(provider(), kExchange, 2048, "logon");
  const auto readBoth = [&] { return std::pair(*provider().readFile("mscp/kxc01"), *provider().publicKey(kExchange)); };
  ASSERT_OK(provider().logout());
  // The first round may send commands and fill the caches; the second one must do without any.
  const auto first = readBoth();
  reader().clearLog();
  EXPECT_EQ(readBoth(), first);
  EXPECT_EQ(reader().commands().size(), 0U);
}

TEST_P(Enrolment, CanBeUndone) {
  const DWORD containers = provider().freeSpace()->dwKeyContainersAvailable;
  enrol(provider(), kExchange, 2048, "both");
  enrol(provider(), kSignature, 2048, "both");
  // Both keys go into the same container, so two enrolments use up one place.
  EXPECT_EQ(provider().freeSpace()->dwKeyContainersAvailable, containers - 1);
  ASSERT_OK(provider().createDirectory("p11"));
  ASSERT_OK(provider().putFile("p11/pubkxc01", "label"));
  ASSERT_OK(provider().putFile("p11/pubksc01", "label"));

  ASSERT_OK(provider().deleteFile("mscp/kxc01"));
  // Only the companion of the deleted certificate has gone; the one for the signature half stays.
  EXPECT_THAT(*provider().listFiles("p11"), testing::ElementsAre("pubksc01"));
  ASSERT_OK(provider().deleteContainer(1));
  // The container is already gone here, and its remaining certificate must still be deletable,
  // again along with its companion.
  ASSERT_OK(provider().deleteFile("mscp/ksc01"));
  EXPECT_THAT(*provider().listFiles("mscp"), testing::UnorderedElementsAre("cmapfile", "msroots"));
  EXPECT_STATUS(provider().publicKey(kSignature), SCARD_E_NO_KEY_CONTAINER);
  EXPECT_EQ(provider().freeSpace()->dwKeyContainersAvailable, containers);
}

class Renewal : public Enrolment {
 protected:
  // Reads the count from the card's own file, so a value cached by the provider cannot hide a
  // mistake.
  int freeContainersOnCard() { return cardAs<sim::md::MdCard>().file(0x0001)->at(5); }
};
FOR_MODELS(Renewal, model.kind == sim::CardKind::kMd);

TEST_P(Renewal, OfOneKeyLeavesTheOtherInItsContainer) {
  const int free = freeContainersOnCard();
  ASSERT_OK(provider().generateKey(kSignature, 2048));
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  const Bytes kept = *provider().publicKey(kSignature);

  // The exchange half is already filled, so this replaces its key and must not touch the signature
  // half.
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  EXPECT_EQ(*provider().publicKey(kSignature), kept);
  EXPECT_TRUE(signsWith(provider(), kSignature));
  // After three generations only one place is in use, so the renewal has not counted the container
  // twice.
  EXPECT_EQ(freeContainersOnCard(), free - 1);

  ASSERT_OK(provider().deleteContainer(1));
  EXPECT_EQ(cardAs<sim::md::MdCard>().keyCount(), 0U);
  EXPECT_EQ(freeContainersOnCard(), free);
}

using ContainerRole = Scenario;

TEST_F(ContainerRole, ChangesForBothKeys) {
  useModel("plus");
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(kSignature, 2048));
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  // The role is set on the container and not on a key, so it has to reach both halves.
  ASSERT_OK(provider().setContainerProperty(1, CCP_PIN_IDENTIFIER, sim::Input::of(PIN_ID{3})));
  ASSERT_OK(provider().logout());
  // Only role 3 is logged in now, so a key left with the former role could not sign.
  ASSERT_OK(login(3));
  EXPECT_TRUE(signsWith(provider(), kSignature));
  EXPECT_TRUE(signsWith(provider(), kExchange));
}

}  // namespace
