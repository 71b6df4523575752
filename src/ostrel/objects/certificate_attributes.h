// The attributes of the three kinds of certificate object. Nothing but the certificate is stored, so all of them are
// worked out from it. One that a certificate does not have is answered with an empty value.
#pragma once

#include "pkcs11/object/attribute.h"
#include "pkcs11/token/token.h"

namespace vornik {

// Of a certificate file. CKR_OBJECT_HANDLE_INVALID when its container is not in use, unless "DestroyCertificate" is
// set; kErrNotFound without the file; CKR_DEVICE_ERROR for a name or serial number that cannot be parsed.
Status osr_formatCertAttr(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node);
// Of a certificate in "msroots".
Status osr_formatCACertAttrMD(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node);
// Of a signing reader's certificate.
Status osr_formatSWYSCertAttr(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node);

// What the certificate file and its companion take together, and the length of a certificate in "msroots".
Status osr_getSizeCertObject(TOKEN_CONTEXT& token, EngineHandle handle, size_t& size);
Status osr_getSizeCertMDObject(TOKEN_CONTEXT& token, EngineHandle handle, size_t& size);

// The signing reader's certificate with that index, or the first one of the bundle that it holds there.
Status readSwysCertificate(TOKEN_CONTEXT& token, size_t index, Buffer& certificate);

}  // namespace vornik
