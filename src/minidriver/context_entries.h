// The entries that end a context and tell what it can do. CardAcquireContext, the export, is declared in cardmod.h.
#pragma once

#include <vornik/cardmod.h>

namespace vornik {

DWORD WINAPI CardDeleteContext(PCARD_DATA card);
DWORD WINAPI CardQueryCapabilities(PCARD_DATA card, PCARD_CAPABILITIES pCardCapabilities);

}  // namespace vornik
