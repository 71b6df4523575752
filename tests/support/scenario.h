// The fixture of the tests that drive vornik.dll from outside. Each test has a sandbox with fresh credentials, and gets
// a reader, a card and a context of the library when it first asks for them:
//
//   class Files : public ModelScenario {};
//   FOR_EVERY_MODEL(Files);  // or FOR_MODELS(Files, model.isPlus() && model.hasCurve(384));
//
//   TEST_P(Files, AreThereForTheNextProcess) {
//     ASSERT_OK(login());
//     ASSERT_OK(provider().putFile("mscp/note", "hello"));
//     inSecondProcess([](Guest& guest) { EXPECT_EQ(*guest.provider.readFile("mscp/note"), bytesOf("hello")); });
//     EXPECT_STATUS(provider().login("wrong"), SCARD_W_WRONG_CHV);
//   }
//
// A plain `Scenario` (TEST_F) has the default model unless it calls `useModel`.
//
// Arrange first, then call `provider()`: that loads the library, which stays for the life of the process and reads
// "TempDir" and the "Log" values only once. So each test needs a process of its own, which CTest gives it.
//
// When a test ends, every context is released, and no block of the caller's heap may still be out.
#pragma once

#include <gtest/gtest.h>

#include <list>
#include <optional>

#include "sim/client_service.h"
#include "sim/common/bytes.h"
#include "sim/models.h"
#include "sim/pcsc/resource_manager.h"
#include "sim/provider/provider.h"
#include "tests/support/sandbox.h"
#include "tests/support/second_process.h"
#include "tests/support/service_redirect.h"

namespace support {

// The first model that `wanted` admits, and all of them. The first throws if there is none.
const sim::Model& firstModel(bool (*wanted)(const sim::Model&));
std::vector<sim::Model> modelsWhere(bool (*wanted)(const sim::Model&));

// Long enough for another process's change to be noticed: a cache looks at its file at most every 50 ms.
void waitForCachesToAge();

// A snapshot of a card of either kind.
std::shared_ptr<sim::InspectableCard> copyOf(const sim::InspectableCard& card);

// The command that runs the current test again with those variables, such as "VORNIK_SEED=7".
std::string replayCommand(const std::string& variables);

class Scenario : public testing::Test {
 protected:
  Scenario();
  void TearDown() override;

  // ---- Arranging, before the reader is first used ----

  void useModel(const sim::Model& model) { model_ = model; }
  void useModel(std::string_view name);
  void useReader(const sim::ReaderKind& kind) { readerKind_ = kind; }

  // There is no client service unless the test starts one. Starting it again gives an empty one.
  sim::ClientService& startService(const char* owner = sim::ClientService::kAdministrators);
  void stopService() { service_.reset(); }

  // ---- The world ----

  const sim::Model& model() const { return model_; }
  sim::Reader& reader();
  sim::InspectableCard& card();  // the one that the reader had at first, or that `swapCard` put in last

  // The card as what it is: `cardAs<sim::md::MdCard>()`.
  template <typename Kind>
  Kind& cardAs() {
    return dynamic_cast<Kind&>(card());
  }

  std::shared_ptr<sim::InspectableCard> newCard(const sim::Model& model) const;
  void swapCard(std::shared_ptr<sim::InspectableCard> card);
  void swapCard() { swapCard(newCard(model_)); }

  // Another reader, with a new card.
  sim::Reader& addReader(const sim::Model& model, const sim::ReaderKind& kind = sim::kPlainReader);

  // ---- The library ----

  // Loads it, for replacing its imports.
  HMODULE library();

  // The test's context on the card. Throws if it cannot be acquired.
  sim::Provider& provider();

  // Further contexts: acquired, only connected (for a test of `acquire` itself), and acquired in server mode.
  sim::Provider& newProvider() { return newProvider(reader()); }
  sim::Provider& newProvider(sim::Reader& reader);
  sim::Provider& connect() { return connect(reader()); }
  sim::Provider& connect(sim::Reader& reader);
  sim::Provider& serverProvider();

  // Releases every context. The next `provider()` makes a new one.
  void releaseProviders();

  // With what the role has on a new card.
  std::string_view pin(PIN_ID role = ROLE_USER) const;
  sim::Result<DWORD> login(PIN_ID role = ROLE_USER);

  // ---- Other processes (see also `ranAgainAs`) ----

  // Runs the step to its end, and gives its output: `inSecondProcess(step, {.input = bytes, .host = "lsass.exe"})`.
  sim::Bytes inSecondProcess(GuestStep step, const GuestOptions& options = {});
  SecondProcess startSecondProcess(GuestStep step, const GuestOptions& options = {});

  Sandbox sandbox;
  const sim::Credentials credentials = sim::Credentials::generate();
  sim::ResourceManager pcsc;

 private:
  sim::Model model_;
  sim::ReaderKind readerKind_ = sim::kPlainReader;
  sim::Reader* reader_ = nullptr;
  std::shared_ptr<sim::InspectableCard> card_;
  std::optional<sim::ClientService> service_;
  std::optional<ServiceRedirect> redirect_;
  std::list<sim::Provider> providers_;
  sim::Provider* provider_ = nullptr;
};

// A scenario that runs once for each model given to FOR_MODELS.
class ModelScenario : public Scenario, public testing::WithParamInterface<sim::Model> {
 protected:
  ModelScenario() { useModel(GetParam()); }
};

inline sim::ResultCode statusOf(sim::ResultCode status) { return status; }

template <typename Value>
sim::ResultCode statusOf(const sim::Result<Value>& result) {
  return result.status;
}

}  // namespace support

namespace sim {
inline void PrintTo(const Model& model, std::ostream* out) { *out << model.name; }
}  // namespace sim

// Each takes a status or a result.
#define EXPECT_STATUS(call, expected) EXPECT_EQ(support::statusOf(call), sim::ResultCode(expected))
#define ASSERT_STATUS(call, expected) ASSERT_EQ(support::statusOf(call), sim::ResultCode(expected))
#define EXPECT_OK(call) EXPECT_STATUS(call, ERROR_SUCCESS)
#define ASSERT_OK(call) ASSERT_STATUS(call, ERROR_SUCCESS)

// `condition` speaks of `model`.
#define FOR_MODELS(Suite, condition)                                                                           \
  INSTANTIATE_TEST_SUITE_P(, Suite,                                                                            \
                           testing::ValuesIn(support::modelsWhere(                                             \
                               []([[maybe_unused]] const sim::Model& model) -> bool { return (condition); })), \
                           testing::PrintToStringParamName())
#define FOR_EVERY_MODEL(Suite) FOR_MODELS(Suite, true)
