// The form in which certificates are kept on a card: 01 00, the plain length in two bytes (low byte first), and a zlib
// stream. Anything else is plain.
#pragma once

#include "tool/base/buffer.h"

namespace vornik {

// A shorter file holds no certificate in either form.
inline constexpr size_t kMinCertificateFileSize = 5;

// Whether `stored` has the marker.
bool isCompressedObject(ByteView stored);

// Data that does not shrink, or is too long for the header, stays plain. kErrNoMemory.
Status osr_compressData(ByteView plain, Buffer& stored);

// CKR_ARGUMENTS_BAD for less than a header, kErrInvalidData without the marker, CKR_DEVICE_ERROR for a stream that
// does not inflate within the announced length, kErrNoMemory.
Status osr_uncompressData(ByteView stored, Buffer& plain);

// Uncompresses `object` in place if it has the marker.
Status unpackObject(Buffer& object);

}  // namespace vornik
