// "msroots", the card's bundle of trusted authorities. Its certificates are kept one by one in the public cache.
// Everything here fails as the reading of the file does, with kErrNotFound on a card that has none.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// The plain PKCS#7 data. CKR_DEVICE_ERROR for a file of fewer than two bytes.
Status readMSROOTSFile(TOKEN_CONTEXT& token, Buffer& bundle);
// Compresses it, and creates the file where it is missing.
Status osr_writeMSROOTSFile(TOKEN_CONTEXT& token, ByteView bundle);
// For whoever writes or deletes the file in another way.
void forgetMsRoots(TOKEN_CONTEXT& token);

Status osr_MSROOTS_handle(ByteView certificate, EngineHandle& handle);

// Puts the handle of every certificate that can be parsed at the front of `handles`.
Status osr_MSROOTS_Read(TOKEN_CONTEXT& token, ValueList& handles);
// CKR_OBJECT_HANDLE_INVALID when there is none with that handle.
Status osr_MSROOTS_GetCert(TOKEN_CONTEXT& token, EngineHandle handle, Buffer& certificate);

// One that the file holds already is not added again.
Status osr_MSROOTS_AddCerts(TOKEN_CONTEXT& token, std::span<const ByteView> certificates);
Status osr_MSROOTS_AddCert(TOKEN_CONTEXT& token, ByteView certificate);

// By its bytes, and by its handle. Nothing is written for one that is not there.
Status osr_MSROOTS_DeleteCert(TOKEN_CONTEXT& token, ByteView certificate);
Status osr_MSROOTS_DeleteCert2(TOKEN_CONTEXT& token, EngineHandle handle);

}  // namespace vornik
