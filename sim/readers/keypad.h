// A reader's PIN pad (PC/SC part 10), and the person in front of it, who follows a script:
//
//   keypad.type({"1234"});                  // to log in
//   keypad.type({"1234", "5678", "5678"});  // to change the PIN: old, new, and new again
//   keypad.cancel();
//
// Each line answers one request. When the script has run out, nobody is there and the request times out.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "sim/card.h"

namespace sim {

class Keypad {
 public:
  void type(std::vector<std::string> entries);
  void cancel();
  void timeOut();

  // How often the person has been asked, and how many lines of the script are left.
  size_t prompts() const { return prompts_; }
  size_t linesLeft() const { return script_.size(); }

  // Each takes the structure of its feature, completes the command in it with what is typed, and sends it to the card.
  // The result is the card's status word, or the reader's own. `capacity` is the longest PIN the reader can take.
  Bytes verify(ByteView structure, size_t capacity, Card& card);
  Bytes modify(ByteView structure, size_t capacity, Card& card);

 private:
  struct Line {
    std::vector<std::string> entries;
    uint16_t refusal = 0;
  };

  struct Request {
    ByteView command;
    uint8_t format;
    size_t minSize;
    size_t maxSize;
    std::vector<size_t> offsets;  // of each PIN in the command's data
    bool confirmsLast;
  };

  Bytes carryOut(const Request& request, size_t capacity, Card& card);
  Line ask(const Request& request);

  std::deque<Line> script_;
  size_t prompts_ = 0;
};

}  // namespace sim
