#include "minidriver/operation_table.h"

#include "minidriver/agreement_entries.h"
#include "minidriver/container_entries.h"
#include "minidriver/context_entries.h"
#include "minidriver/file_entries.h"
#include "minidriver/login_entries.h"
#include "minidriver/pin_change_entries.h"
#include "minidriver/private_key_entries.h"
#include "minidriver/property_entries.h"
#include "minidriver/session_key_entries.h"

namespace vornik {
namespace {

void fillVersion4(CARD_DATA& card, bool ellipticCurves) {
  card.pfnCardDeleteContext = CardDeleteContext;
  card.pfnCardQueryCapabilities = CardQueryCapabilities;
  card.pfnCardDeleteContainer = CardDeleteContainer;
  card.pfnCardCreateContainer = CardCreateContainer;
  card.pfnCardGetContainerInfo = CardGetContainerInfo;
  card.pfnCardAuthenticatePin = CardAuthenticatePin;
  card.pfnCardGetChallenge = CardGetChallenge;
  card.pfnCardAuthenticateChallenge = CardAuthenticateChallenge;
  card.pfnCardUnblockPin = CardUnblockPin;
  card.pfnCardChangeAuthenticator = CardChangeAuthenticator;
  card.pfnCardDeauthenticate = CardDeauthenticate;
  card.pfnCardCreateDirectory = CardCreateDirectory;
  card.pfnCardDeleteDirectory = CardDeleteDirectory;
  card.pvUnused3 = card.pvUnused4 = nullptr;
  card.pfnCardCreateFile = CardCreateFile;
  card.pfnCardReadFile = CardReadFile;
  card.pfnCardWriteFile = CardWriteFile;
  card.pfnCardDeleteFile = CardDeleteFile;
  card.pfnCardEnumFiles = CardEnumFiles;
  card.pfnCardGetFileInfo = CardGetFileInfo;
  card.pfnCardQueryFreeSpace = CardQueryFreeSpace;
  card.pfnCardQueryKeySizes = CardQueryKeySizes;
  card.pfnCardSignData = CardSignData;
  card.pfnCardRSADecrypt = CardRSADecrypt;
  card.pfnCardConstructDHAgreement = ellipticCurves ? CardConstructDHAgreement : nullptr;
}

void fillVersion5(CARD_DATA& card, bool ellipticCurves) {
  card.pfnCardDeriveKey = ellipticCurves ? CardDeriveKey : nullptr;
  card.pfnCardDestroyDHAgreement = ellipticCurves ? CardDestroyDHAgreement : nullptr;
}

void fillVersion6(CARD_DATA& card) {
  card.pfnCardGetChallengeEx = CardGetChallengeEx;
  card.pfnCardAuthenticateEx = CardAuthenticateEx;
  card.pfnCardChangeAuthenticatorEx = CardChangeAuthenticatorEx;
  card.pfnCardDeauthenticateEx = CardDeauthenticateEx;
  card.pfnCardGetContainerProperty = CardGetContainerProperty;
  card.pfnCardSetContainerProperty = CardSetContainerProperty;
  card.pfnCardGetProperty = CardGetProperty;
  card.pfnCardSetProperty = CardSetProperty;
}

void fillVersion7(CARD_DATA& card) {
  card.pfnCspUnpadData = nullptr;
  card.pfnMDImportSessionKey = MDImportSessionKey;
  card.pfnMDEncryptData = MDEncryptData;
  card.pfnCardImportSessionKey = CardImportSessionKey;
  card.pfnCardGetSharedKeyHandle = CardGetSharedKeyHandle;
  card.pfnCardGetAlgorithmProperty = CardGetAlgorithmProperty;
  card.pfnCardGetKeyProperty = CardGetKeyProperty;
  card.pfnCardSetKeyProperty = CardSetKeyProperty;
  card.pfnCardDestroyKey = CardDestroyKey;
  card.pfnCardProcessEncryptedData = CardProcessEncryptedData;
  card.pfnCardCreateContainerEx = CardCreateContainerEx;
}

}  // namespace

void cmFillOperations(CARD_DATA& card, const Offer& offer) {
  card.dwVersion = offer.version;
  fillVersion4(card, offer.ellipticCurves);
  if (offer.version >= CARD_DATA_VERSION_FIVE) fillVersion5(card, offer.ellipticCurves);
  if (offer.version >= CARD_DATA_VERSION_SIX) fillVersion6(card);
  if (offer.version >= CARD_DATA_VERSION_SEVEN) fillVersion7(card);
}

}  // namespace vornik
