// Numbers, texts and blobs on a named pipe. Numbers take four bytes, least significant first; a blob is its length and
// its bytes; a text is a blob that ends with a NUL.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "sim/card.h"

namespace sim {

// The other end has gone, or has sent something that is not in the format.
struct BrokenStream : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class PipeStream {
 public:
  explicit PipeStream(HANDLE pipe) : pipe_(pipe) {}

  // Waits for a client at the server's end.
  void accept();

  uint32_t readNumber();
  Bytes readBlob();
  std::string readText();

  void write(ByteView bytes);

 private:
  Bytes read(size_t size);

  HANDLE pipe_;
};

Bytes encodeNumber(uint32_t number);
Bytes encodeBlob(ByteView blob);
Bytes encodeText(const std::string& text);

// Connects and hangs up at once, which ends a server's wait in `accept`.
void knock(const std::string& pipeName);

}  // namespace sim
