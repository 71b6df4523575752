// A token that is bound to a simulated card, for the engine's operations that no entry of the minidriver reaches. The
// library is linked into the test, so `provider()`, `withToken` and `token()` work on the same token.
#pragma once

#include <gmock/gmock.h>

#include "minidriver/bracket.h"
#include "minidriver/lifecycle.h"
#include "pkcs11/object/template.h"
#include "tests/support/import_replacement.h"
#include "tests/support/scenario.h"

namespace vornik {

// An attribute of a template: a number, or bytes.
struct Attribute {
  uint32_t type;
  std::variant<uint32_t, sim::Bytes> value;
};
using Attributes = std::vector<Attribute>;

class BoundToken : public support::Scenario {
 protected:
  BoundToken() { onProcessAttach(support::thisProgram()); }

  void TearDown() override {
    operation_.reset();
    provider_.reset();
    Scenario::TearDown();
    onProcessDetach(false);
  }

  sim::Provider& provider() {
    if (!provider_) {
      provider_.emplace(reader().name());
      sim::mustSucceed(CardAcquireContext(&provider_->data(), 0), "CardAcquireContext");
    }
    return *provider_;
  }

  sim::Result<DWORD> login(PIN_ID role = ROLE_USER) {
    return role == ROLE_ADMIN ? provider().loginAdmin(sim::factoryAdminKey()) : provider().login(pin(role), role);
  }

  // Runs `work(token)` as one card operation.
  template <class Work>
  auto withToken(Work work) {
    return operation_ ? work(token()) : work(Operation(provider()).bracket.token());
  }

  // For a test that calls no entry: its first use begins an operation that lasts to the end of the test.
  PkcsToken& token() {
    if (!operation_) operation_.emplace(provider());
    return operation_->bracket.token();
  }
  const OSR_ENGINE& engine() { return *token().engine; }

  static void fill(ATT_TEMPLATE& target, const Attributes& attributes) {
    for (const auto& [type, value] : attributes) {
      const auto* const number = std::get_if<uint32_t>(&value);
      sim::mustSucceed(
          number ? tmplAddULong(target, type, *number) : tmplAddBytes(target, type, std::get<sim::Bytes>(value)),
          "building a template");
      tmplMarkExplicit(target, type);
    }
  }

  // In the order in which the engine finds them.
  std::vector<EngineHandle> find(const Attributes& attributes) {
    ATT_TEMPLATE search;
    fill(search, attributes);
    ValueList found;
    EXPECT_EQ(withToken([&](PkcsToken& token) { return token.engine->findObjects(token, search, found); }), kOk);
    std::vector<EngineHandle> handles;
    for (const LIST_VALUE_NODE& node : found) handles.insert(handles.begin(), node.value);
    return handles;
  }

  // The status is that of the read, or else of the node.
  sim::Result<sim::Bytes> read(EngineHandle handle, uint32_t type, size_t room = 4096) {
    ATT_TEMPLATE question;
    ATT_NODE* node = nullptr;
    sim::mustSucceed(tmplAddAlloc(question, type, room, &node), "building a template");
    const Status rv = withToken([&](PkcsToken& token) { return token.engine->readObject(token, handle, question); });
    return {rv != kOk ? rv : node->status, sim::bytesOf(node->answered ? node->value() : ByteView())};
  }

  uint32_t number(EngineHandle handle, uint32_t type) {
    return static_cast<uint32_t>(sim::fromLittleEndian(*read(handle, type)));
  }
  std::string text(EngineHandle handle, uint32_t type) { return std::string(asText(*read(handle, type))); }

  sim::ResultCode write(EngineHandle handle, const Attributes& attributes) {
    ATT_TEMPLATE changes;
    fill(changes, attributes);
    return withToken([&](PkcsToken& token) { return token.engine->writeObject(token, handle, changes); });
  }

  sim::Result<EngineHandle> create(const Attributes& attributes) {
    ATT_TEMPLATE object;
    fill(object, attributes);
    EngineHandle created = 0;
    const Status rv = withToken([&](PkcsToken& token) { return token.engine->createObject(token, object, created); });
    return {rv, created};
  }

  sim::ResultCode destroy(EngineHandle handle) {
    return withToken([&](PkcsToken& token) { return token.engine->destroyObject(token, handle); });
  }

 private:
  struct Operation {
    explicit Operation(sim::Provider& provider)
        : transaction(provider), bracket(&provider.data(), Refresh::kAlways, "test") {
      sim::mustSucceed(bracket.status(), "entering the bracket");
    }

    sim::Context::Transaction transaction;
    Bracket bracket;
  };

  std::optional<sim::Provider> provider_;
  std::optional<Operation> operation_;
};

// Runs once for each model given to FOR_MODELS.
class BoundModel : public BoundToken, public testing::WithParamInterface<sim::Model> {
 protected:
  BoundModel() { useModel(GetParam()); }
};

}  // namespace vornik
