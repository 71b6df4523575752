#include "tests/support/import_replacement.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/support/image.h"

namespace support {
namespace {

// The entries of the module's import address table through which it calls `name`.
std::vector<void**> findSlots(HMODULE module, std::string_view name) {
  std::vector<void**> slots;
  for (const Import& import : importsOf(module)) {
    if (import.name == name) slots.push_back(import.slot);
  }
  return slots;
}

}  // namespace

bool imports(HMODULE module, const char* name) { return !findSlots(module, name).empty(); }

void ImportReplacement::install(HMODULE module, const char* name, void* replacement) {
  slots_ = findSlots(module, name);
  if (slots_.empty()) throw std::invalid_argument(std::string("the module does not import ") + name);
  for (void** slot : slots_) previous_ = exchangeImport(slot, replacement);
}

ImportReplacement::~ImportReplacement() {
  for (void** slot : slots_) exchangeImport(slot, previous_);
}

}  // namespace support
