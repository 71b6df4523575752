// The entries that libFuzzer calls.
#include "fuzz/support/target.h"

#include <filesystem>
#include <fstream>
#include <string>

// "--seed-folder=PATH" puts the target's seeds there before libFuzzer reads its corpus.
extern "C" int LLVMFuzzerInitialize(const int* count, char*** arguments) {
  constexpr std::string_view kOption = "--seed-folder=";
  for (const std::string_view argument : std::span(*arguments, static_cast<size_t>(*count))) {
    if (!argument.starts_with(kOption)) continue;
    const std::filesystem::path folder = argument.substr(kOption.size());
    int number = 0;
    for (const vornik::fuzz::Bytes& seed : vornik::fuzz::seeds()) {
      // Files are numbered from 1, as seed1, seed2 and so on. The folder must already exist, since
      // ofstream creates only the file.
      std::ofstream(folder / ("seed" + std::to_string(++number)), std::ios::binary) << vornik::asText(seed);
    }
  }
  return 0;
}

// Returning 0 lets libFuzzer keep the input for its corpus. Findings are reported by aborting, not
// by this value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vornik::fuzz::consume({data, size});
  return 0;
}
