#include "crypto/providers.h"

#include <string>

#include "crypto/cipher.h"
#include "crypto/digest.h"
#include "crypto/random.h"
#include "crypto/rsa.h"
#include "tests/crypto/fixture.h"
#include "tests/support/import_replacement.h"

namespace vornik {
namespace {

using support::ImportReplacement;
using support::thisProgram;

template <DWORD kError>
BOOL WINAPI failWith() {
  SetLastError(kError);
  return FALSE;
}

std::string createdContainer;

BOOL WINAPI recordContainer(HCRYPTPROV* provider, const char* name, const char* library, DWORD type, DWORD flags) {
  if (flags == CRYPT_NEWKEYSET) createdContainer = name;
  const auto real = support::realFunction<decltype(CryptAcquireContextA)>("advapi32.dll", "CryptAcquireContextA");
  return real(provider, name, library, type, flags);
}

bool createdContainerExists() {
  HCRYPTPROV provider = 0;
  return CryptAcquireContextA(&provider, createdContainer.c_str(), nullptr, PROV_RSA_AES, 0) &&
         CryptReleaseContext(provider, 0);
}

using CryptoApiTest = BackEndTest;
INSTANTIATE_TEST_SUITE_P(, CryptoApiTest, testing::Values(BackEnd::kCryptoApi), backEndName);

TEST_P(CryptoApiTest, AFailureOfWindowsIsAStatus) {
  Bytes block(16);
  DigestBytes digest;
  const auto useEverything = [&] {
    TRY(cryptoHmac(cryptoAlgSha256, block, {block}, digest));
    TRY(cryptoEcb(cryptoAlg3Des, CipherDirection::kEncrypt, block, block, block));
    return cryptoAesCbc(CipherDirection::kDecrypt, block, {}, block, block);
  };
  for (const char* call : {"CryptCreateHash", "CryptHashData", "CryptGetHashParam", "CryptImportKey",
                           "CryptSetKeyParam", "CryptEncrypt", "CryptDecrypt"}) {
    const ImportReplacement exhausted(thisProgram(), call, failWith<ERROR_NOT_ENOUGH_MEMORY>);
    EXPECT_EQ(useEverything(), kErrNoMemory) << call;
    const ImportReplacement broken(thisProgram(), call, failWith<ERROR_INVALID_PARAMETER>);
    EXPECT_EQ(useEverything(), kErrFailed) << call;
  }
  EXPECT_EQ(useEverything(), kOk);

  const ImportReplacement noRandom(thisProgram(), "CryptGenRandom", failWith<ERROR_INVALID_PARAMETER>);
  EXPECT_EQ(cryptoRandom(block), CKR_FUNCTION_FAILED);
}

TEST_P(CryptoApiTest, AProviderThatWasRefusedIsAskedForAgain) {
  DigestBytes digest;
  cryptoCloseProviders();
  {
    const ImportReplacement exhausted(thisProgram(), "CryptAcquireContextA", failWith<ERROR_NOT_ENOUGH_MEMORY>);
    EXPECT_NE(cryptoHash(cryptoAlgSha1, {}, digest), kOk);
  }
  EXPECT_EQ(cryptoHash(cryptoAlgSha1, {}, digest), kOk);
}

TEST_P(CryptoApiTest, KeyGenerationLeavesNoContainerBehind) {
  const ImportReplacement recorder(thisProgram(), "CryptAcquireContextA", recordContainer);
  RSA_KEY key;
  ASSERT_EQ(rsaGenerateKey(key, 1024), kOk);
  EXPECT_EQ(createdContainer.size(), 16U);
  EXPECT_FALSE(createdContainerExists());

  const ImportReplacement exhausted(thisProgram(), "CryptExportKey", failWith<ERROR_NOT_ENOUGH_MEMORY>);
  EXPECT_EQ(rsaGenerateKey(key, 1024), kErrNoMemory);
  EXPECT_FALSE(createdContainerExists());
  EXPECT_TRUE(allBytesAre(bytesOf<RsaKeyFields>(key), 0));
}

}  // namespace
}  // namespace vornik
