// Two accounts of a card that can be compared with earlier ones: what it stores, and what the library tells of it.
#pragma once

#include <map>
#include <string>

#include "sim/models.h"
#include "sim/provider/provider.h"

namespace support {

// By name, such as "file mscp/note" or "PIN 1".
using Facts = std::map<std::string, std::string>;

inline constexpr char kSignature[] = "signature by ";
inline constexpr char kAbsent[] = "absent";
inline constexpr char kPinDates[] = "EF 0012";
inline constexpr char kPinLinks[] = "EF 0021";
inline constexpr char kCounters[] = "counters";       // of free memory and containers, as an MD card stores them
inline constexpr char kFreeMemory[] = "free memory";  // as the library tells it

// The facts of `now` that are not as in `before`, those that have gone included.
Facts changes(const Facts& before, const Facts& now);

// Everything that outlasts a reset, object by object, read behind the library's back.
Facts storedOn(const sim::InspectableCard& card);

// Blanks out generated keys and dates, so that two runs of one write can be compared.
Facts withoutChance(Facts facts);

enum class Depth { kReading, kUsingKeys };  // the second adds the facts whose names begin with kSignature

// What a program can learn of a furnished card: its retry counters, and the rest after a login with the PIN of `card`.
Facts survey(sim::Provider& provider, const sim::Model& model, const sim::InspectableCard& card,
             Depth depth = Depth::kReading);

}  // namespace support
