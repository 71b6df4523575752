// Windows' two back ends: CNG, when it can be loaded, and CryptoAPI. They open on first use after the attach.
#pragma once

#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include "tool/base/status.h"

namespace vornik {

enum class CngAlgorithm {
  kRandom,
  kMd5,
  kSha1,
  kSha256,
  kHmacSha256,
  kSha384,
  kSha512,
  kDes,
  kAes,
  kRsa,
  kEcdsaP256,
  kEcdsaP384,
  kEcdsaP521,
  kEcdhP256,
  kEcdhP384,
  kEcdhP521,
  kCount,
};

struct CngFunctions {
  decltype(BCryptOpenAlgorithmProvider)* openAlgorithmProvider;
  decltype(BCryptCloseAlgorithmProvider)* closeAlgorithmProvider;
  decltype(BCryptSetProperty)* setProperty;
  decltype(BCryptGenRandom)* genRandom;
  decltype(BCryptCreateHash)* createHash;
  decltype(BCryptHashData)* hashData;
  decltype(BCryptFinishHash)* finishHash;
  decltype(BCryptDestroyHash)* destroyHash;
  decltype(BCryptImportKey)* importKey;
  decltype(BCryptEncrypt)* encrypt;
  decltype(BCryptDecrypt)* decrypt;
  decltype(BCryptGenerateKeyPair)* generateKeyPair;
  decltype(BCryptFinalizeKeyPair)* finalizeKeyPair;
  decltype(BCryptExportKey)* exportKey;
  decltype(BCryptDestroyKey)* destroyKey;
};

// What cryptoInitOnce runs, and its reverse. The libraries stay loaded.
void cryptoInit();
void cryptoCloseProviders();

// Null when the algorithm is to run on CryptoAPI.
BCRYPT_ALG_HANDLE cngProvider(CngAlgorithm algorithm);
// For whoever has a handle from CNG.
const CngFunctions& cng();

// A provider without a key container; 0 while attaching, and when Windows gives none.
HCRYPTPROV cryptoCapiProvider();

// The result of a call, traced when it failed: kErrNoMemory for want of memory, else kErrFailed.
Status cngStatus(NTSTATUS result, const char* call);
Status capiStatus(BOOL succeeded, const char* call);

}  // namespace vornik
