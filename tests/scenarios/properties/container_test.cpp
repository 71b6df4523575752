// The properties of key containers.

#include "sim/md/md_card.h"
#include "sim/provider/caller_heap.h"
#include "tests/scenarios/properties/values.h"
#include "tests/support/keys.h"
#include "tests/support/scenario.h"

namespace properties {
namespace {

using namespace sim;
using namespace support;

constexpr KeySlot kExchangeKey = {1, AT_KEYEXCHANGE};
constexpr KeySlot kSignatureKey = {1, AT_SIGNATURE};

// The helpers work on container 1 and go through the provider to whichever card model the test
// runs with.
class ContainerProperties : public ModelScenario {
 protected:
  // The assertions are fatal, but they end this helper and not the test that called it. Each call
  // logs in again before it makes its key.
  void makeKey(KeySlot key = kExchangeKey) {
    ASSERT_OK(login());
    ASSERT_OK(provider().generateKey(key, 2048));
  }

  // Calls the card function directly, so that a test chooses the room it offers. The value takes
  // the length that the call reported even when it failed: 39 bytes offered for a container's
  // information come back as 40.
  Result<Bytes> get(const wchar_t* name, DWORD size, DWORD flags = 0) {
    Bytes value(size);
    DWORD length = 0;
    const ResultCode status =
        provider().call(&CARD_DATA::pfnCardGetContainerProperty, 1, name, value.data(), size, &length, flags);
    value.resize(length);
    return {status, value};
  }
};
FOR_EVERY_MODEL(ContainerProperties);

// Container 0 is a valid number with nothing in it, while 15 lies past the last container, 14, so
// the two fail with different codes.
TEST_P(ContainerProperties, NeedAContainerInUse) {
  ASSERT_OK(login());
  for (const wchar_t* name : {CCP_CONTAINER_INFO, CCP_PIN_IDENTIFIER, L"TS Container"}) {
    EXPECT_STATUS(provider().getContainerProperty(0, name), SCARD_E_NO_KEY_CONTAINER) << name;
  }
  EXPECT_STATUS(provider().setContainerProperty(0, CCP_PIN_IDENTIFIER, words({1})), SCARD_E_NO_KEY_CONTAINER);
  EXPECT_STATUS(provider().getContainerProperty(15, CCP_PIN_IDENTIFIER), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(provider().setContainerProperty(15, CCP_PIN_IDENTIFIER, words({1})), SCARD_E_INVALID_PARAMETER);
}

TEST_P(ContainerProperties, DescribeItsKeys) {
  makeKey();
  EXPECT_EQ(*get(CCP_PIN_IDENTIFIER, 4), words({ROLE_USER}));
  EXPECT_EQ(*get(L"PIN Identifier Extended", 8), words({ROLE_USER}));
  EXPECT_EQ(*get(L"TS Container", 8), words({FALSE, FALSE}));
  EXPECT_EQ(*get(CCP_ASSOCIATED_ECDH_KEY, 1), Bytes{0});
  EXPECT_EQ(*provider().getProperty(L"Container OBKG", 1), words({TRUE, FALSE}));
  // Byte 8 starts the third word of the free space record, the count of free containers: 15 less
  // the one in use.
  EXPECT_EQ(provider().getProperty(CP_CARD_FREE_SPACE)->at(8), 14);

  // Too little room is told apart from a wrong request. The one-byte property takes no other size,
  // so 4 bytes are invalid for it, not merely unneeded.
  EXPECT_STATUS(get(CCP_PIN_IDENTIFIER, 3), SCARD_E_INSUFFICIENT_BUFFER);
  EXPECT_STATUS(get(L"TS Container", 7), SCARD_E_INSUFFICIENT_BUFFER);
  EXPECT_STATUS(get(CCP_ASSOCIATED_ECDH_KEY, 4), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(get(CCP_PIN_IDENTIFIER, 4, 1), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(get(CCP_PIN_IDENTIFIER, 0), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(get(L"Colour", 4), SCARD_E_INVALID_PARAMETER);

  // With 64-bit pointers the structure fills 40 bytes, padding included.
  const CONTAINER_INFO info = *as<CONTAINER_INFO>(get(CCP_CONTAINER_INFO, 40));
  EXPECT_EQ(info.dwVersion, 1u);
  EXPECT_EQ(info.pbSigPublicKey, nullptr);
  // The library allocates the public key on the caller's heap. Taking it here is what lets the
  // count of live blocks end at zero, and the short call below may not leave a block behind
  // either.
  EXPECT_EQ(caller_heap::take(info.pbKeyExPublicKey, info.cbKeyExPublicKey), *provider().publicKey(kExchangeKey));

  const Result<Bytes> tooShort = get(CCP_CONTAINER_INFO, 39);
  EXPECT_STATUS(tooShort, SCARD_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(tooShort.value.size(), 40u);
  EXPECT_EQ(caller_heap::liveBlocks(), 0u);
}

TEST_P(ContainerProperties, AreSetOnlyAfterALoginAndToWhatTheCardAllows) {
  makeKey();
  const auto setPin = [&](Input value) { return provider().setContainerProperty(1, CCP_PIN_IDENTIFIER, value); };
  EXPECT_STATUS(setPin(words({ROLE_EVERYONE})), SCARD_W_SECURITY_VIOLATION);
  // Wrong roles and wrong lengths are refused alike: the last two values have one byte and none.
  for (const Bytes& value : {words({ROLE_ADMIN}), words({8}), Bytes{3}, Bytes{}}) {
    EXPECT_STATUS(setPin(value), SCARD_E_INVALID_PARAMETER);
  }
  EXPECT_STATUS(setPin(words({ROLE_USER})), model().isPlus() || model().isNet() ? 0 : SCARD_E_UNSUPPORTED_FEATURE);
  EXPECT_STATUS(provider().setContainerProperty(1, L"TS Container", words({1, 1})), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(provider().setContainerProperty(1, CCP_ASSOCIATED_ECDH_KEY, Bytes{4}),
                model().isNet() ? SCARD_E_INVALID_PARAMETER : 0);

  // The value that a login allowed is refused after the logout. Reading the associated key
  // afterwards needs no login, and goes through a new context.
  ASSERT_OK(provider().logout());
  EXPECT_STATUS(setPin(words({ROLE_USER})), SCARD_W_SECURITY_VIOLATION);
  releaseProviders();
  EXPECT_EQ(*get(CCP_ASSOCIATED_ECDH_KEY, 1), model().isNet() ? Bytes{0} : Bytes{4});
}

class ContainerOwner : public ContainerProperties {};
// The test needs role 3, hence a plus model with more than two roles, or a .NET one.
FOR_MODELS(ContainerOwner, (model.isPlus() && model.roles > 2) || model.isNet());

TEST_P(ContainerOwner, CanBecomeAnotherRoleWithBothKeys) {
  makeKey(kExchangeKey);
  makeKey(kSignatureKey);
  // The property names the container and not a key, so both of its keys must sign once role 3 has
  // logged in.
  ASSERT_OK(provider().setContainerProperty(1, CCP_PIN_IDENTIFIER, words({3})));
  ASSERT_OK(provider().logout());
  releaseProviders();
  EXPECT_EQ(*get(CCP_PIN_IDENTIFIER, 4), words({3}));

  ASSERT_OK(login(3));
  EXPECT_TRUE(signsWith(provider(), kExchangeKey));
  EXPECT_TRUE(signsWith(provider(), kSignatureKey));
}

class TouchContainer : public ContainerProperties {};
FOR_MODELS(TouchContainer, model.name == "plus");

TEST_P(TouchContainer, NamesTheKeyThatNeedsATouch) {
  cardAs<md::MdCard>().enableTouchKeys(true, false);
  makeKey(kExchangeKey);
  makeKey(kSignatureKey);
  // The two words follow the order of the two switches above: the first on, the second off.
  EXPECT_EQ(*get(L"TS Container", 8), words({TRUE, FALSE}));
}

}  // namespace
}  // namespace properties
