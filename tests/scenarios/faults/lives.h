// What a program does between its login and the release of its context, in steps whose results can be compared.
#pragma once

#include <span>

#include "sim/models.h"
#include "sim/provider/provider.h"

namespace support {

// On a furnished card, a step gives the same bytes every time. It can be done again after a failure, whether or not
// that failure left it half done.
struct Step {
  struct World {
    sim::Provider& provider;
    const sim::Model& model;
    sim::InspectableCard& card;
  };

  const char* name;
  sim::Result<sim::Bytes> (*run)(const World&);
};

extern const Step kBind;
extern const Step kLogIn;

struct Life {
  std::span<const Step> steps;
  bool includesStart = false;  // whether the load, the bind and the login are under test too
};

extern const Life kWholeLife;
extern const Life kReadingLife;
extern const Life kEnrollingLife;
extern const Life kCurveLife;
extern const Life kPinLife;
extern const Life kInjectionLife;

}  // namespace support
