// The certificate files of "mscp": "ksc" (signature) or "kxc" (key exchange) and the container's index, with "pri" in
// front of a private one. A certificate that has no container takes an index above the card's maximum.
#pragma once

#include <optional>

#include "ostrel/files/directory_format.h"
#include "ostrel/objects/key_spec.h"
#include "pkcs11/token/token.h"

namespace vornik {

struct CertFileKind {
  KeyUsage usage;
  bool isPrivate = false;
};

struct CertNames {
  FileName card;
  FileName p11;  // of its companion file
};

CertNames osr_formatContIndexToCertName(size_t containerIndex, CertFileKind kind);
// Nothing for a record of any other file.
std::optional<CertFileKind> certFileKind(const FILE_REC& record);

struct CertFiles {
  std::optional<FILE_REC> card;
  std::optional<FILE_REC> p11;
};

// The files of a certificate handle, whose key spec tells the two certificates of a container apart.
Status osr_formatCertHandleToObjIDs(TOKEN_CONTEXT& token, EngineHandle handle, CertFiles& files);

// The certificate, uncompressed. It is empty when the file is too short to hold one.
Status osr_readCertificateObj(TOKEN_CONTEXT& token, const FILE_REC& record, Buffer& certificate);

}  // namespace vornik
