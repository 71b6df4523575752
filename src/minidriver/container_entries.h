// The card operations that create, delete and describe key containers.
#pragma once

#include <vornik/cardmod.h>

namespace vornik {

// A key of the same kind in the container is replaced. It stays when the host can tell that the new one would fail.
DWORD WINAPI CardCreateContainer(PCARD_DATA card, BYTE bContainerIndex, DWORD dwFlags, DWORD dwKeySpec, DWORD dwKeySize,
                                 PBYTE pbKeyData);
DWORD WINAPI CardCreateContainerEx(PCARD_DATA card, BYTE bContainerIndex, DWORD dwFlags, DWORD dwKeySpec,
                                   DWORD dwKeySize, PBYTE pbKeyData, PIN_ID pinId);
DWORD WINAPI CardDeleteContainer(PCARD_DATA card, BYTE bContainerIndex, DWORD dwReserved);

DWORD WINAPI CardGetContainerInfo(PCARD_DATA card, BYTE bContainerIndex, DWORD dwFlags, PCONTAINER_INFO pContainerInfo);
DWORD WINAPI CardQueryKeySizes(PCARD_DATA card, DWORD dwKeySpec, DWORD dwFlags, PCARD_KEY_SIZES pKeySizes);

}  // namespace vornik
