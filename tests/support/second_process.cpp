#include "tests/support/second_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/environment.h"
#include "tests/support/service_redirect.h"

namespace support {
namespace {

constexpr const char* kNameVariable = "VORNIK_TEST_GUEST";
constexpr const char* kStepVariable = "VORNIK_TEST_GUEST_STEP";
constexpr const char* kReaderVariable = "VORNIK_TEST_GUEST_READER";
constexpr const char* kSetUpVariable = "VORNIK_TEST_GUEST_SET_UP";

std::string nextName() {
  static std::atomic<int> count;
  return "guest-" + std::to_string(++count);
}

std::string pipeName(const Sandbox& sandbox, const std::string& guest) {
  return R"(\\.\pipe\vornik-)" + sandbox.id() + "-" + guest;
}

void save(const std::filesystem::path& path, const sim::Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  std::ranges::copy(bytes, std::ostreambuf_iterator<char>(file));
}

sim::Bytes load(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Both processes run the same program, so a function has the same distance from its start in both.
uintptr_t programBase() { return reinterpret_cast<uintptr_t>(thisProgram()); }

void runStep(const std::string& name) {
  const Sandbox sandbox;
  sim::RemoteReaders readers(pipeName(sandbox, name));
  const ServiceRedirect redirect(sim::library(), sandbox);
  if (const std::string setUp = getVariable(kSetUpVariable); !setUp.empty()) {
    reinterpret_cast<GuestSetUp>(programBase() + std::stoull(setUp))();
  }
  sim::Provider provider(getVariable(kReaderVariable));
  sim::mustSucceed(provider.acquire(), "CardAcquireContext in the second process");

  Guest guest{provider, load(sandbox.folder() / name)};
  reinterpret_cast<GuestStep>(programBase() + std::stoull(getVariable(kStepVariable)))(guest);
  save(sandbox.folder() / name, guest.output);
}

// In the second process, runs the step in place of any test.
class GuestEnvironment : public testing::Environment {
  void SetUp() override {
    const std::string name = getVariable(kNameVariable);
    if (name.empty()) return;
    EXPECT_NO_THROW(runStep(name));
    std::exit(testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed() ? EXIT_FAILURE : EXIT_SUCCESS);
  }
};

[[maybe_unused]] const auto* const kGuestEnvironment = testing::AddGlobalTestEnvironment(new GuestEnvironment);

}  // namespace

SecondProcess::SecondProcess(const Sandbox& sandbox, sim::PcscServer& readers, const std::string& reader,
                             GuestStep step, const GuestOptions& options)
    : name_(nextName()), parcel_(sandbox.folder() / name_), readers_(readers, pipeName(sandbox, name_)) {
  save(parcel_, options.input);
  const auto offset = [](auto function) {
    return std::to_string(reinterpret_cast<uintptr_t>(function) - programBase());
  };
  ChildProcess::Variables variables{{kNameVariable, name_}, {kStepVariable, offset(step)}, {kReaderVariable, reader}};
  if (options.setUp) variables.emplace(kSetUpVariable, offset(options.setUp));
  child_.emplace(sandbox, options.host, variables);
}

sim::Bytes SecondProcess::finish() {
  EXPECT_EQ(child_->wait(), 0U) << "the second process failed";
  return load(parcel_);
}

}  // namespace support
