// A step of a test that runs in another process, on the same card, with the same settings, folders and client service.
#pragma once

#include <memory>
#include <optional>

#include "sim/pcsc/remote.h"
#include "sim/provider/provider.h"
#include "tests/support/child_process.h"

namespace support {

// What the step has to work with.
struct Guest {
  sim::Provider& provider;  // with a context on the card
  const sim::Bytes input;
  sim::Bytes output{};
};

// A lambda without captures, since it runs in another address space. Its failed expectations fail the test.
using GuestStep = void (*)(Guest& guest);

// Runs before the second process acquires its context, with the library loaded: to replace one of its imports for
// the whole step, say, with a `static` replacement.
using GuestSetUp = void (*)();

struct GuestOptions {
  sim::Bytes input{};
  std::string host{};  // the program's file name, such as "lsass.exe"
  GuestSetUp setUp = nullptr;
};

class SecondProcess {
 public:
  // Starts the step, and does not wait for it.
  SecondProcess(const Sandbox& sandbox, sim::PcscServer& readers, const std::string& reader, GuestStep step,
                const GuestOptions& options);

  // Waits for the step, and gives its output.
  sim::Bytes finish();

 private:
  const std::string name_;
  const std::filesystem::path parcel_;  // a file that holds the input, and then the output
  sim::SharedReaders readers_;
  std::optional<ChildProcess> child_;
};

}  // namespace support
