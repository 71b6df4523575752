// What a .NET card holds when it leaves the factory.
#pragma once

#include "sim/credentials.h"
#include "sim/models.h"
#include "sim/net/service.h"

namespace sim::net {

Service personalise(const Model& model, const Credentials& credentials, const Bytes& cardId);

}  // namespace sim::net
