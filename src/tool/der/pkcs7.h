// Bundles of certificates: a PKCS#7 SignedData that signs nothing.
#pragma once

#include "tool/base/buffer.h"

namespace vornik {

// Starts at position 0. Gives the position behind `certificate`, or 0 at the end and for anything but a bundle.
size_t pkcs7NextCertificate(ByteView bundle, size_t position, ByteView& certificate);

// A bundle of the certificates, in their order and unchanged. kErrNoMemory.
Status pkcs7BuildCertsOnly(std::span<const ByteView> certificates, Buffer& bundle);

}  // namespace vornik
