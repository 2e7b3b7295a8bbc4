#include "Initiate.h"

#include "MmsPdu.h"

#include <algorithm>

namespace MmsKit::Mms {

namespace {

constexpr SBerTag kLocalDetail = ContextTag(0);
constexpr SBerTag kMaxCalling = ContextTag(1);
constexpr SBerTag kMaxCalled = ContextTag(2);
constexpr SBerTag kNesting = ContextTag(3);
constexpr SBerTag kDetail = ContextTag(4, true);
constexpr SBerTag kVersion = ContextTag(0);
constexpr SBerTag kParameterCbb = ContextTag(1);
constexpr SBerTag kServices = ContextTag(2);

BerStatus Encode(CBerWriter& w, SBerTag pduTag, const SInitiateParams& p)
{
    std::size_t m = w.Begin(pduTag);
    if (p.hasLocalDetail) w.WriteInteger(kLocalDetail, p.localDetail);
    w.WriteInteger(kMaxCalling, p.maxServOutstandingCalling);
    w.WriteInteger(kMaxCalled, p.maxServOutstandingCalled);
    if (p.hasNestingLevel) w.WriteInteger(kNesting, p.nestingLevel);
    std::size_t d = w.Begin(kDetail);
    w.WriteInteger(kVersion, p.versionNumber);
    w.WriteBitString(kParameterCbb, p.parameterCbb, kParameterCbbBits);
    w.WriteBitString(kServices, p.servicesSupported, kServicesSupportedBits);
    w.End(d);
    return w.End(m);
}

template <std::size_t N>
void CopyBits(const SBitString& b, std::array<std::uint8_t, N>& out)
{
    out.fill(0);
    std::copy_n(b.bytes.begin(), std::min(N, b.bytes.size()), out.begin());
}

} // namespace

BerStatus EncodeInitiateRequest(CBerWriter& w, const SInitiateParams& p)
{
    return Encode(w, PduTag::kInitiateRequest, p);
}

BerStatus EncodeInitiateResponse(CBerWriter& w, const SInitiateParams& p)
{
    return Encode(w, PduTag::kInitiateResponse, p);
}

BerStatus DecodeInitiate(ByteSpan body, SInitiateParams& p)
{
    p = SInitiateParams{};
    p.hasLocalDetail = false;
    p.hasNestingLevel = false;
    CBerReader r(body, 1);
    if (r.NextIs(kLocalDetail)) {
        MMS_TRY(ReadI32(r, kLocalDetail, p.localDetail));
        p.hasLocalDetail = true;
    }
    MMS_TRY(ReadI32(r, kMaxCalling, p.maxServOutstandingCalling));
    MMS_TRY(ReadI32(r, kMaxCalled, p.maxServOutstandingCalled));
    if (r.NextIs(kNesting)) {
        MMS_TRY(ReadI32(r, kNesting, p.nestingLevel));
        p.hasNestingLevel = true;
    }
    CBerReader d;
    MMS_TRY(r.Enter(kDetail, d));
    MMS_TRY(ReadI32(d, kVersion, p.versionNumber));
    SBitString cbb, services;
    MMS_TRY(d.ReadBitString(kParameterCbb, cbb));
    MMS_TRY(d.ReadBitString(kServices, services));
    CopyBits(cbb, p.parameterCbb);
    CopyBits(services, p.servicesSupported);
    return BerStatus::Ok;
}

int InitiateRefusal(const SInitiateParams& request, std::int32_t minPduSize)
{
    if (request.versionNumber < 1) return InitiateError::kVersionIncompatible;
    if (request.hasLocalDetail && request.localDetail < minPduSize) return InitiateError::kMaxSegmentInsufficient;
    if (request.maxServOutstandingCalling < 1) return InitiateError::kMaxServOutstandingCallingInsufficient;
    if (request.maxServOutstandingCalled < 1) return InitiateError::kMaxServOutstandingCalledInsufficient;
    return -1;
}

SInitiateParams NegotiateInitiate(const SInitiateParams& request, const SInitiateParams& own)
{
    SInitiateParams r = own;
    if (request.hasLocalDetail) r.localDetail = std::min(request.localDetail, own.localDetail);
    r.maxServOutstandingCalling = std::min(request.maxServOutstandingCalling, own.maxServOutstandingCalling);
    r.maxServOutstandingCalled = std::min(request.maxServOutstandingCalled, own.maxServOutstandingCalled);
    if (request.hasNestingLevel && request.nestingLevel >= 0)
        r.nestingLevel = std::min(request.nestingLevel, own.nestingLevel);
    // Only version 1 is served; a higher proposal gets it.
    r.versionNumber = own.versionNumber;
    return r;
}

} // namespace MmsKit::Mms
