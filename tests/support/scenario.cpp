#include "tests/support/scenario.h"

#include "sim/md/md_card.h"
#include "sim/net/net_card.h"
#include "sim/provider/caller_heap.h"

namespace support {
namespace {

constexpr DWORD kCacheAgeMs = 80;

bool isDefaultModel(const sim::Model& model) { return model.isPlus(); }

}  // namespace

const sim::Model& firstModel(bool (*wanted)(const sim::Model&)) {
  const auto found = std::ranges::find_if(sim::models(), wanted);
  if (found == sim::models().end()) throw std::invalid_argument("there is no such model");
  return *found;
}

std::vector<sim::Model> modelsWhere(bool (*wanted)(const sim::Model&)) {
  std::vector<sim::Model> models;
  std::ranges::copy_if(sim::models(), std::back_inserter(models), wanted);
  return models;
}

void waitForCachesToAge() { Sleep(kCacheAgeMs); }

std::shared_ptr<sim::InspectableCard> copyOf(const sim::InspectableCard& card) {
  if (const auto* md = dynamic_cast<const sim::md::MdCard*>(&card)) return std::make_shared<sim::md::MdCard>(*md);
  return std::make_shared<sim::net::NetCard>(dynamic_cast<const sim::net::NetCard&>(card));
}

std::string replayCommand(const std::string& variables) {
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  const std::string program = std::filesystem::path(__argv[0]).stem().string();
  return variables + " scripts/run " + program + " --gtest_filter=" + test.test_suite_name() + "." + test.name();
}

Scenario::Scenario() : model_(firstModel(isDefaultModel)) {
  for (const sim::Setting& setting : credentials.settings()) sandbox.set("Credentials", setting.name, setting.value);
}

void Scenario::TearDown() {
  releaseProviders();
  EXPECT_EQ(sim::caller_heap::liveBlocks(), 0U) << "blocks of the caller's heap were never freed";
}

void Scenario::useModel(std::string_view name) {
  const sim::Model* model = sim::findModel(name);
  if (model == nullptr) throw std::invalid_argument("there is no model " + std::string(name));
  useModel(*model);
}

sim::ClientService& Scenario::startService(const char* owner) { return service_.emplace(sandbox.id(), owner); }

sim::Reader& Scenario::reader() {
  if (reader_ == nullptr) {
    reader_ = &pcsc.addReader(readerKind_);
    card_ = newCard(model_);
    reader_->insert(card_);
  }
  return *reader_;
}

sim::InspectableCard& Scenario::card() {
  reader();
  return *card_;
}

std::shared_ptr<sim::InspectableCard> Scenario::newCard(const sim::Model& model) const {
  return sim::makeCard(model, credentials);
}

void Scenario::swapCard(std::shared_ptr<sim::InspectableCard> card) {
  reader().insert(card);
  card_ = std::move(card);
}

sim::Reader& Scenario::addReader(const sim::Model& model, const sim::ReaderKind& kind) {
  sim::Reader& added = pcsc.addReader(kind);
  added.insert(newCard(model));
  return added;
}

HMODULE Scenario::library() {
  if (!redirect_) redirect_.emplace(sim::library(), sandbox);
  return sim::library();
}

sim::Provider& Scenario::provider() {
  if (provider_ == nullptr) provider_ = &newProvider();
  return *provider_;
}

sim::Provider& Scenario::newProvider(sim::Reader& reader) {
  sim::Provider& provider = connect(reader);
  sim::mustSucceed(provider.acquire(), "CardAcquireContext");
  return provider;
}

sim::Provider& Scenario::connect(sim::Reader& reader) {
  library();
  return providers_.emplace_back(reader.name());
}

sim::Provider& Scenario::serverProvider() {
  library();
  sim::Provider& provider = providers_.emplace_back();
  sim::mustSucceed(provider.acquire(), "CardAcquireContext in server mode");
  return provider;
}

void Scenario::releaseProviders() {
  provider_ = nullptr;
  providers_.clear();
}

std::string_view Scenario::pin(PIN_ID role) const { return sim::factoryPin(model_, static_cast<sim::Role>(role)); }

sim::Result<DWORD> Scenario::login(PIN_ID role) {
  return role == ROLE_ADMIN ? provider().loginAdmin(sim::factoryAdminKey()) : provider().login(pin(role), role);
}

sim::Bytes Scenario::inSecondProcess(GuestStep step, const GuestOptions& options) {
  return startSecondProcess(step, options).finish();
}

SecondProcess Scenario::startSecondProcess(GuestStep step, const GuestOptions& options) {
  return {sandbox, pcsc, reader().name(), step, options};
}

}  // namespace support
