// The T=0 protocol around a card that works on whole commands. T=0 carries data one way per command, and only as much
// as was announced, so an answer waits behind 61xx for GET RESPONSE, or behind 6Cxx for the right length.
#pragma once

#include "sim/card.h"

namespace sim {

class T0Link {
 public:
  Bytes exchange(Card& card, ByteView command);

 private:
  Bytes handOut(ByteView command);

  Bytes held_;    // the data and status word of an answer that has not been fetched
  Bytes repeat_;  // after 6Cxx: the command that fetches it. The card has run it once and does not see it again.
};

}  // namespace sim
