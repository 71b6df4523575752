// The registration that the build writes beside the library must send Windows to it for exactly the cards that the
// engine recognises. Windows compares a card's ATR with each registered one of the same length under its mask.
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ostrel/engine/atr.h"
#include "sim/common/bytes.h"
#include "sim/models.h"

namespace vornik {
namespace {

struct Registration {
  std::string name;
  sim::Bytes atr;
  sim::Bytes mask;
  std::vector<std::string> values;

  bool matches(const sim::Bytes& cardAtr) const {
    if (cardAtr.size() != atr.size()) return false;
    for (size_t i = 0; i < atr.size(); ++i) {
      if ((cardAtr[i] & mask[i]) != (atr[i] & mask[i])) return false;
    }
    return true;
  }
};

sim::Bytes hexValue(const std::string& line) {
  std::string digits = line.substr(line.find(':') + 1);
  std::erase(digits, ',');
  return sim::fromHex(digits);
}

// The file is written in the build folder, above the one where the tests run.
std::vector<Registration> readRegistration(const char* file) {
  std::ifstream in(std::string("..\\") + file, std::ios::binary);
  EXPECT_TRUE(in) << file;
  std::vector<Registration> entries;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('[')) {
      entries.push_back({.name = line.substr(1, line.size() - 2)});
    } else if (line.starts_with("\"ATR\"=hex:")) {
      entries.back().atr = hexValue(line);
    } else if (line.starts_with("\"ATRMask\"=hex:")) {
      entries.back().mask = hexValue(line);
    } else if (!line.empty() && !entries.empty()) {
      entries.back().values.push_back(line);
    }
  }
  return entries;
}

std::string hexText(const sim::Bytes& bytes) {
  std::string text;
  for (const uint8_t byte : bytes) text += {"0123456789ABCDEF"[byte >> 4], "0123456789ABCDEF"[byte & 0xF], ' '};
  return text;
}

bool engineRecognises(const sim::Bytes& atr) { return osr_atrMatch(atr) == kOk || osrnet_atrMatch(atr) == kOk; }

bool registered(const std::vector<Registration>& entries, const sim::Bytes& atr) {
  return std::ranges::any_of(entries, [&](const Registration& entry) { return entry.matches(atr); });
}

TEST(AtrRegistration, SendsWindowsToTheLibraryForTheCardsThatTheEngineRecognisesAndNoOthers) {
  const std::vector<Registration> entries = readRegistration("vornik.reg");
  ASSERT_FALSE(entries.empty());
  for (const Registration& entry : entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_TRUE(entry.name.starts_with("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\"));
    EXPECT_EQ(entry.atr.size(), entry.mask.size());
    EXPECT_THAT(entry.values,
                testing::UnorderedElementsAre("\"Crypto Provider\"=\"Microsoft Base Smart Card Crypto Provider\"",
                                              "\"Smart Card Key Storage Provider\"=\"Microsoft Smart Card Key "
                                              "Storage Provider\"",
                                              "\"80000001\"=\"vornik.dll\""));
  }

  for (const sim::Model& model : sim::models()) {
    SCOPED_TRACE(model.name);
    const sim::Bytes atr = sim::fromHex(model.atr);
    EXPECT_TRUE(engineRecognises(atr));
    EXPECT_TRUE(registered(entries, atr));
  }

  // Cards near each registered ATR: any byte where the mask lets it, one bit flipped, a byte more or less.
  std::mt19937 random(20261229);
  const auto anyByte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
  for (const Registration& entry : entries) {
    for (int round = 0; round < 200; ++round) {
      sim::Bytes atr = entry.atr;
      for (size_t i = 0; i < atr.size(); ++i) atr[i] = static_cast<uint8_t>(atr[i] | (anyByte() & ~entry.mask[i]));
      switch (random() % 6) {
        case 0: atr[random() % atr.size()] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
        case 1: atr.pop_back(); break;
        case 2: atr.push_back(anyByte()); break;
        default: break;
      }
      EXPECT_EQ(registered(entries, atr), engineRecognises(atr)) << entry.name << ": " << hexText(atr);
    }
  }
}

TEST(AtrRegistration, IsTakenAwayWhole) {
  std::vector<std::string> added;
  for (const Registration& entry : readRegistration("vornik.reg")) added.push_back("-" + entry.name);
  std::vector<std::string> removed;
  for (const Registration& entry : readRegistration("vornik-remove.reg")) {
    EXPECT_TRUE(entry.values.empty()) << entry.name;
    removed.push_back(entry.name);
  }
  EXPECT_EQ(removed, added);
}

}  // namespace
}  // namespace vornik
