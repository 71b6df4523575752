// What the factory puts on an MD card: PINs, keys, and every file that a host expects to find.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/credentials.h"
#include "sim/md/state.h"
#include "sim/models.h"

namespace sim::md {

State personalise(const Model& model, const Credentials& credentials);

// A file that everybody reads, and that whoever meets `writers` updates and deletes.
File publicFile(const Model& model, Bytes contents, uint8_t writers);

// Writes the card's true free memory into the card properties, where the host keeps count of it.
void recordFreeMemory(State& state);

inline constexpr size_t kReadOnlyOffset = 22;        // in the card properties
inline constexpr size_t kPinValidityRecordSize = 6;  // days, then the time of the last change

}  // namespace sim::md
