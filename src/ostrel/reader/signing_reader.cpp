/*
 * Talks to the reader itself: the commands carry a class byte of their own and go through
 * readerExchangePPDU. Certificates and their map are looked up in a cache under the reader's
 * serial number first, and are read from the reader and stored on a miss. For a signature,
 * osr_swysGenSign has the data shown and returns what the card signed, and osr_swysGetSign fetches
 * the reader's own signature record. Values from the caller's template become parameter bytes and
 * tagged objects.
 */
#include "ostrel/reader/signing_reader.h"

#include "ostrel/objects/compression.h"
#include "ostrel/reader/reader_trace.h"
#include "pkcs11/reader/reader_cache.h"
#include "tool/base/table.h"
#include "tool/pcsc/apdu.h"
#include "tool/pcsc/tlv.h"

namespace vornik {
namespace {

constexpr uint8_t kInsCertificates = 0x3A;
constexpr uint8_t kP1Map = 0x00;
constexpr uint8_t kP1Certificate = 0x01;
constexpr uint8_t kInsGenerateSignature = 0x40;
constexpr uint8_t kInsGetSignature = 0x41;

// A signature record uses C1 and C2 too, with another meaning: the command that fetched an answer
// decides which pair applies.
constexpr uint16_t kTagDeviceMap = 0xC1;
constexpr uint16_t kTagAuthorityMap = 0xC2;

constexpr uint16_t kTagShownData = 0xE0;
constexpr uint16_t kTagHiddenData = 0xE1;
constexpr uint16_t kTagCharacterTable = 0xE5;
constexpr uint16_t kTagCardCommand = 0xE7;
// Where the signature lies in the card's answer, and in which form.
constexpr uint16_t kTagSignatureOffset = 0xEB;
constexpr uint16_t kTagSignatureLength = 0xEC;
constexpr uint16_t kTagSignatureFormat = 0xED;
constexpr uint8_t kSignatureFormat = 0x03;

// The parts of a signature record. The last holds the three objects above.
constexpr uint16_t kTagFirstSignature = 0xC1;
constexpr uint16_t kTagSecondSignature = 0xC2;
constexpr uint16_t kTagRecordData = 0xE9;
constexpr uint16_t kTagSignatureLayout = 0xEA;

// What the reader sends to the card once the person has confirmed: COMPUTE DIGITAL SIGNATURE.
constexpr ByteArray<5> kCardCommand = {kClaIso, kInsPerformSecurityOperation, 0x9E, 0x9A, 0x00};

constexpr size_t kMinCompressedSize = 5;
constexpr size_t kMaxCertificateSize = 4096;

constexpr uint32_t kCharacterTableMask = 0x0F;

// Values of VKCKA_SWYS_TYPE.
constexpr uint32_t kTypeTwoSignatures = 1;
constexpr uint32_t kTypeOneSignature = 2;

// An attribute's value, and the parameter byte that stands for it.
struct CodeRow {
  uint32_t value;
  uint8_t code;
};
constexpr CodeRow kTypeCodes[] = {{kTypeTwoSignatures, 0}, {kTypeOneSignature, 1}, {4, 2}};
constexpr CodeRow kHashCodes[] = {{CKM_SHA_1, 0}, {CKM_SHA256, 1}, {CKM_SHA512, 2}};
constexpr CodeRow kPaddingCodes[] = {{0, 0x00}, {1, 0x42}, {2, 0x41}};
// No row has this code, so it can mark a value that the table lacks; osr_swysGetSign refuses a
// padding on it.
constexpr uint8_t kUnknownCode = 0xFF;

uint8_t codeOf(std::span<const CodeRow> table, uint32_t value) {
  const CodeRow* const row = findRow(table, value, &CodeRow::value);
  return row ? row->code : kUnknownCode;
}

APDU readerCommand(uint8_t ins, uint8_t p1, uint8_t p2) { return apduInit(kApduBer, kClaSwys, ins, p1, p2, kLeMax); }

Status readIndexes(ByteView record, uint16_t tag, InlineBytes<kMaxSwysCertificates>& indexes) {
  size_t length = 0;
  TRY(apduGetTagValue(record, TlvScope::kTopLevel, tag, indexes.storage(), length));
  return indexes.resize(length);
}

// Needs both tags. The parsed copy is handed over at the end, so `map` is untouched when a record
// turns out bad halfway.
Status parseMap(ByteView record, SwysCertificatesMap& map) {
  SwysCertificatesMap parsed;
  TRY(readIndexes(record, kTagDeviceMap, parsed.device));
  TRY(readIndexes(record, kTagAuthorityMap, parsed.authorities));
  map = parsed;
  return kOk;
}

// The size limit applies to the unpacked certificate, so a short compressed answer can still end
// in CKR_HOST_MEMORY.
Status readCertificate(TOKEN_CONTEXT& token, uint8_t index, Buffer& certificate) {
  APDU apdu = readerCommand(kInsCertificates, kP1Certificate, index);
  TRY(readerExchangePPDU(token, apdu));
  TRY(certificate.assign(apdu.answer()));
  if (certificate.size() >= kMinCompressedSize) TRY(unpackObject(certificate));
  return certificate.size() <= kMaxCertificateSize ? kOk : CKR_HOST_MEMORY;
}

APDU signatureCommand(const ATT_TEMPLATE& request, uint16_t signatureLength) {
  APDU apdu = readerCommand(kInsGenerateSignature,
                            codeOf(kTypeCodes, tmplGetULong(request, VKCKA_SWYS_TYPE, kTypeTwoSignatures)),
                            codeOf(kHashCodes, tmplGetULong(request, VKCKA_SWYS_HASH_MECHANISM)));
  apduAddTag(apdu, kTagCardCommand, kCardCommand);
  // One of the low four bits has to be set for the table to be sent, but then the whole low byte
  // goes: 0x10 sends nothing, 0x12 sends 0x12.
  if (const uint32_t table = tmplGetULong(request, VKCKA_SWYS_CHARTABLE); table & kCharacterTableMask) {
    apduAddTagByte(apdu, kTagCharacterTable, static_cast<uint8_t>(table));
  }
  apduAddTag(apdu, kTagShownData, tmplGetBytes(request, VKCKA_SWYS_DATA));
  if (const ATT_NODE* const hidden = tmplFind(request, VKCKA_SWYS_HIDDEN_DATA)) {
    apduAddTag(apdu, kTagHiddenData, hidden->value());
  }
  // Tells the reader that the signature begins at the first byte of the card's answer and has the
  // length that the caller expects.
  apduAddTagByte(apdu, kTagSignatureOffset, 0);
  apduAddTagWord(apdu, kTagSignatureLength, signatureLength);
  apduAddTagByte(apdu, kTagSignatureFormat, kSignatureFormat);
  return apdu;
}

Status requireTags(ByteView objects, std::initializer_list<uint16_t> tags) {
  ByteView value;
  for (const uint16_t tag : tags) TRY(apduFindTag(objects, TlvScope::kTopLevel, tag, value));
  return kOk;
}

// The second signature is needed just for type 1. The three layout objects are sought inside EA,
// not beside it, as each search covers one level.
Status checkSignatureRecord(ByteView record, uint32_t type) {
  TRY(requireTags(record, {kTagFirstSignature, kTagRecordData}));
  if (type == kTypeTwoSignatures) TRY(requireTags(record, {kTagSecondSignature}));
  ByteView layout;
  TRY(apduFindTag(record, TlvScope::kTopLevel, kTagSignatureLayout, layout));
  return requireTags(layout, {kTagSignatureOffset, kTagSignatureLength, kTagSignatureFormat});
}

}  // namespace

// The number is the cache key, so that a reader put in another's place does not get the other's
// certificates.
Status osr_swysGetReaderSerial(TOKEN_CONTEXT& token, ReaderSerial& serial) {
  READER_CONFIG config;
  Buffer record;
  TRY(getReaderConfig(token, config, record));
  ByteView value;
  TRY(swysFindSerial(record, value));
  return serial.assign(value);
}

Status osr_swysGetCertificatesMap(TOKEN_CONTEXT& token, SwysCertificatesMap& map) {
  return TraceScope(kSpecialModule).run([&] {
    ReaderSerial serial;
    TRY(osr_swysGetReaderSerial(token, serial));
    // A cached record that parseMap rejects counts as a miss, and the reader is asked again.
    if (Buffer cached; ppadGetCachedCertMap(token, serial, cached) == kOk && parseMap(cached, map) == kOk) return kOk;

    APDU apdu = readerCommand(kInsCertificates, kP1Map, 0x00);
    TRY(readerExchangePPDU(token, apdu));
    TRY(parseMap(apdu.answer(), map));
    // Stored after parseMap has accepted it, so a bad answer is not kept. A failed store costs no
    // more than another read next time.
    ignoreStatus(ppadSetCachedCertMap(token, serial, apdu.answer()));
    return kOk;
  });
}

Status osr_swysGetCertificate(TOKEN_CONTEXT& token, uint8_t index, Buffer& certificate) {
  const TraceScope trace(kSpecialModule);
  trace.dec("index", index);
  return trace.run([&] {
    ReaderSerial serial;
    TRY(osr_swysGetReaderSerial(token, serial));
    Buffer found;
    if (ppadGetCachedCert(token, serial, index, found) != kOk) {
      TRY(readCertificate(token, index, found));
      // The cache takes the unpacked form, so a hit needs no unpacking.
      ignoreStatus(ppadSetCachedCert(token, serial, index, found));
    }
    certificate = std::move(found);
    return kOk;
  });
}

Status osr_swysGenSign(TOKEN_CONTEXT& token, const ATT_TEMPLATE& request, size_t signatureLength, Buffer& signature) {
  return TraceScope(kSpecialModule).run([&] {
    if (!tmplFind(request, VKCKA_SWYS_DATA)) return CKR_FUNCTION_FAILED;
    // The length travels as a 16-bit word, in which 65536 would turn into 0.
    if (signatureLength == 0 || signatureLength > UINT16_MAX) return CKR_ARGUMENTS_BAD;
    APDU apdu = signatureCommand(request, static_cast<uint16_t>(signatureLength));
    TRY(readerExchangePPDU(token, apdu));
    if (apdu.answer().empty()) return CKR_FUNCTION_FAILED;
    return signature.assign(apdu.answer()) == kOk ? kOk : CKR_HOST_MEMORY;
  });
}

Status osr_swysGetSign(TOKEN_CONTEXT& token, ATT_TEMPLATE& request) {
  return TraceScope(kSpecialModule).run([&] {
    ATT_NODE* const answer = tmplFind(request, VKCKA_SWYS_SIGN);
    const uint8_t padding = codeOf(kPaddingCodes, tmplGetULong(request, VKCKA_SWYS_PADDING));
    // Checked before the exchange: a request with no place for the record, or with an unknown
    // padding, does not reach the reader.
    if (!answer || padding == kUnknownCode) return CKR_FUNCTION_FAILED;

    APDU apdu = readerCommand(kInsGetSignature, static_cast<uint8_t>(tmplGetULong(request, VKCKA_HANDLE)), padding);
    TRY(readerExchangePPDU(token, apdu));
    TRY(checkSignatureRecord(apdu.answer(), tmplGetULong(request, VKCKA_SWYS_TYPE, kTypeOneSignature)));
    // Copied after the check, so the caller gets no incomplete record. How the copy went is in the
    // attribute's status, which becomes the result.
    attCopyOut(*answer, apdu.answer());
    return answer->status;
  });
}

}  // namespace vornik
