// Card properties, addressed by a number and a flags byte.
#pragma once

#include "sim/card.h"
#include "sim/net/service.h"

namespace sim::net {

// Both throw for a property that the service's version lacks, or that the roles logged in may not read or write.
Bytes getCardProperty(const Service& service, uint8_t number, uint8_t flags);
void setCardProperty(Service& service, uint8_t number, uint8_t flags, const Bytes& value);

}  // namespace sim::net
