// Initiate-RequestPDU and Initiate-ResponsePDU (ISO 9506-2, 8.2).
#pragma once

#include "MmsCodec.h"

#include <array>

namespace MmsKit::Mms {

struct SInitiateParams {
    bool hasLocalDetail = true;
    std::int32_t localDetail = 65536;          // maximum MMS PDU size
    std::int32_t maxServOutstandingCalling = 5;
    std::int32_t maxServOutstandingCalled = 5;
    bool hasNestingLevel = true;
    std::int32_t nestingLevel = 5;
    std::int32_t versionNumber = 1;
    // ParameterSupportOptions: 11 bits; ServiceSupportOptions: 85 bits.
    std::array<std::uint8_t, 2> parameterCbb{0xF1, 0x00};
    std::array<std::uint8_t, 11> servicesSupported{0xEE, 0x1C, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x59, 0xE5, 0x18};
};

constexpr std::size_t kParameterCbbBits = 11;
constexpr std::size_t kServicesSupportedBits = 85;

BerStatus EncodeInitiateRequest(CBerWriter& w, const SInitiateParams& p);
BerStatus EncodeInitiateResponse(CBerWriter& w, const SInitiateParams& p);
// Decodes the contents of either PDU (the body span of SMmsPdu).
BerStatus DecodeInitiate(ByteSpan body, SInitiateParams& p);

// Initiate-ErrorPDU codes of error class initiate (ISO 9506-2, 7.4).
namespace InitiateError {
constexpr int kOther = 0;
constexpr int kVersionIncompatible = 1;
constexpr int kMaxSegmentInsufficient = 2;
constexpr int kMaxServOutstandingCallingInsufficient = 3;
constexpr int kMaxServOutstandingCalledInsufficient = 4;
} // namespace InitiateError

// Whether the called side can serve a proposal at all: -1 when it can,
// otherwise the initiate error code that refuses it. A proposal is refused
// when its version is below 1, when it allows no outstanding request in
// either direction, or when its maximum PDU size is below minPduSize (the
// smallest PDU in which every response fits).
int InitiateRefusal(const SInitiateParams& request, std::int32_t minPduSize);

// Negotiation by the called side: the smaller PDU size and outstanding
// counts; the smaller nesting level, our own where the proposal has none
// or a negative one; version 1; our own parameter CBB and services.
SInitiateParams NegotiateInitiate(const SInitiateParams& request, const SInitiateParams& own);

} // namespace MmsKit::Mms
