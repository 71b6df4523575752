// The reader that shows data on its own display and signs it with keys of its own.
#pragma once

#include "pkcs11/object/template.h"
#include "pkcs11/reader/reader_features.h"
#include "pkcs11/token/token.h"

namespace vornik {

inline SWYS_CONFIG osr_swysGetConfig(TOKEN_CONTEXT& token) { return swysGetConfig(token); }

using ReaderSerial = InlineBytes<32>;

// Fails on any other reader.
Status osr_swysGetReaderSerial(TOKEN_CONTEXT& token, ReaderSerial& serial);

inline constexpr size_t kMaxSwysCertificates = 10;  // of each kind

// The indexes of the certificates that the reader holds.
struct SwysCertificatesMap {
  InlineBytes<kMaxSwysCertificates> device;
  InlineBytes<kMaxSwysCertificates> authorities;
};

// Both are cached for the reader. CKR_BUFFER_TOO_SMALL for more indexes than fit, CKR_HOST_MEMORY for a certificate
// above 4096 bytes.
Status osr_swysGetCertificatesMap(TOKEN_CONTEXT& token, SwysCertificatesMap& map);
Status osr_swysGetCertificate(TOKEN_CONTEXT& token, uint8_t index, Buffer& certificate);

// Shows the request's VKCKA_SWYS_DATA and, once the person has confirmed it, gives the card's signature, which is
// expected to have `signatureLength` bytes.
Status osr_swysGenSign(TOKEN_CONTEXT& token, const ATT_TEMPLATE& request, size_t signatureLength, Buffer& signature);
// Puts the reader's own signature record into the request's VKCKA_SWYS_SIGN; CKR_FUNCTION_FAILED without one.
Status osr_swysGetSign(TOKEN_CONTEXT& token, ATT_TEMPLATE& request);

}  // namespace vornik
