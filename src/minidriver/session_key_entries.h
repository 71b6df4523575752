// The entries of secure key injection: a server enciphers secrets under a session key, and a card takes them in.
#pragma once

#include <vornik/cardmod.h>

namespace vornik {

// For a server only. The key must stand behind a BCRYPT_KEY_DATA_BLOB_HEADER.
DWORD WINAPI MDImportSessionKey(PCARD_DATA card, LPCWSTR pwszBlobType, LPCWSTR pwszAlgId, PCARD_KEY_HANDLE phKey,
                                PBYTE pbInput, DWORD cbInput);
// For a server only. Gives one block, whose list and data are two separate allocations from the
// caller's allocator.
DWORD WINAPI MDEncryptData(PCARD_DATA card, CARD_KEY_HANDLE hKey, LPCWSTR pwszSecureFunction, PBYTE pbInput,
                           DWORD cbInput, DWORD dwFlags, PCARD_ENCRYPTED_DATA* ppEncryptedData, PDWORD pcEncryptedData);
// Takes a key with or without a blob header; `dwFlags` names the padding.
DWORD WINAPI CardImportSessionKey(PCARD_DATA card, BYTE bContainerIndex, LPVOID pPaddingInfo, LPCWSTR pwszBlobType,
                                  LPCWSTR pwszAlgId, PCARD_KEY_HANDLE phKey, PBYTE pbInput, DWORD cbInput,
                                  DWORD dwFlags);
// `ppbOutput` and `pcbOutput` are never written.
DWORD WINAPI CardGetSharedKeyHandle(PCARD_DATA card, PBYTE pbInput, DWORD cbInput, PBYTE* ppbOutput, PDWORD pcbOutput,
                                    PCARD_KEY_HANDLE phKey);
// For the card's side only, with a single block. A null `pbOutput` asks for the size of the
// answer, if the function has one.
DWORD WINAPI CardProcessEncryptedData(PCARD_DATA card, CARD_KEY_HANDLE hKey, LPCWSTR pwszSecureFunction,
                                      PCARD_ENCRYPTED_DATA pEncryptedData, DWORD cEncryptedData, PBYTE pbOutput,
                                      DWORD cbOutput, PDWORD pdwOutputLen, DWORD dwFlags);
DWORD WINAPI CardDestroyKey(PCARD_DATA card, CARD_KEY_HANDLE hKey);

}  // namespace vornik
