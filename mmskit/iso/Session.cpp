#include "Session.h"

namespace MmsKit::Iso {

namespace {

// Length indicator: one byte up to 254, else 0xFF and two bytes (8327-1 8.2.5).
bool ReadLength(COctetReader& r, std::size_t& len)
{
    std::uint8_t b = 0;
    if (!r.U8(b)) return false;
    if (b != 0xFF) {
        len = b;
        return true;
    }
    std::uint16_t l = 0;
    if (!r.U16Be(l)) return false;
    len = l;
    return true;
}

void PutLength(COctetWriter& w, std::size_t len)
{
    if (len < 255) {
        w.U8(static_cast<std::uint8_t>(len));
    } else {
        w.U8(0xFF);
        w.U16Be(static_cast<std::uint16_t>(len));
    }
}

std::size_t LengthSize(std::size_t len) { return len < 255 ? 1 : 3; }

std::size_t ParamSize(std::size_t valueLen) { return 1 + LengthSize(valueLen) + valueLen; }

void PutParam(COctetWriter& w, std::uint8_t pi, Bytes value)
{
    w.U8(pi);
    PutLength(w, value.size());
    w.Put(value);
}

SessionStatus DecodeConnectAcceptItem(Bytes item, SessionPdu& out)
{
    COctetReader r(item);
    while (!r.AtEnd()) {
        std::uint8_t pi = 0;
        std::size_t len = 0;
        Bytes v;
        if (!r.U8(pi) || !ReadLength(r, len) || !r.Take(len, v)) return SessionStatus::Malformed;
        if (pi == kSpiVersionNumber) {
            if (len != 1) return SessionStatus::Malformed;
            out.versions = v[0];
        }
    }
    return SessionStatus::Ok;
}

SessionStatus DecodeParameters(COctetReader& r, SessionPdu& out)
{
    while (!r.AtEnd()) {
        std::uint8_t pi = 0;
        std::size_t len = 0;
        Bytes v;
        if (!r.U8(pi) || !ReadLength(r, len) || !r.Take(len, v)) return SessionStatus::Malformed;
        switch (pi) {
        case kSpiConnectAcceptItem: {
            SessionStatus st = DecodeConnectAcceptItem(v, out);
            if (st != SessionStatus::Ok) return st;
            break;
        }
        case kSpiSessionRequirement:
            if (len != 2) return SessionStatus::Malformed;
            out.requirement = static_cast<std::uint16_t>((v[0] << 8) | v[1]);
            break;
        case kSpiCallingSsel:
            if (len > kMaxSselLength) return SessionStatus::Malformed;
            out.callingSsel.assign(v.begin(), v.end());
            break;
        case kSpiCalledSsel:
            if (len > kMaxSselLength) return SessionStatus::Malformed;
            out.calledSsel.assign(v.begin(), v.end());
            break;
        case kSpiVersionNumber:
            if (len != 1) return SessionStatus::Malformed;
            out.versions = v[0];
            break;
        case kSpiTransportDisconnect:
            if (len != 1) return SessionStatus::Malformed;
            if (out.kind == SessionKind::Abort) out.reason = v[0];
            break;
        case kSpiReasonCode:
            if (len < 1) return SessionStatus::Malformed;
            out.reason = v[0];
            out.userData = v.subspan(1);
            break;
        case kSpiUserData:
        case kSpiExtendedUserData:
            out.userData = v;
            break;
        default:
            // Parameters we do not use (token items, serial numbers, ...)
            // are skipped; they carry nothing the kernel needs.
            break;
        }
    }
    return SessionStatus::Ok;
}

} // namespace

SessionStatus DecodeSession(Bytes tsdu, SessionPdu& out)
{
    out = SessionPdu{};
    COctetReader r(tsdu);
    std::uint8_t si = 0;
    std::size_t len = 0;
    Bytes body;
    if (!r.U8(si) || !ReadLength(r, len) || !r.Take(len, body)) return SessionStatus::Malformed;
    COctetReader params(body);
    switch (si) {
    case kSpduDataOrGiveTokens: {
        // GT (possibly with a token item) then DT, then the user data.
        out.kind = SessionKind::Data;
        std::uint8_t si2 = 0;
        std::size_t len2 = 0;
        Bytes body2;
        if (!r.U8(si2) || si2 != kSpduDataOrGiveTokens || !ReadLength(r, len2) || !r.Take(len2, body2))
            return SessionStatus::Malformed;
        out.userData = r.Rest();
        return SessionStatus::Ok;
    }
    case kSpduConnect: out.kind = SessionKind::Connect; break;
    case kSpduAccept: out.kind = SessionKind::Accept; break;
    case kSpduRefuse: out.kind = SessionKind::Refuse; break;
    case kSpduFinish: out.kind = SessionKind::Finish; break;
    case kSpduDisconnect: out.kind = SessionKind::Disconnect; break;
    case kSpduAbort: out.kind = SessionKind::Abort; break;
    case kSpduAbortAccept: out.kind = SessionKind::AbortAccept; break;
    default: return SessionStatus::UnknownSpdu;
    }
    // Only data SPDUs may be followed by user information outside the SPDU.
    if (!r.AtEnd()) return SessionStatus::Malformed;
    SessionStatus st = DecodeParameters(params, out);
    if (st != SessionStatus::Ok) return st;
    if ((out.kind == SessionKind::Connect || out.kind == SessionKind::Accept) && out.versions != 0 &&
        (out.versions & kSessionVersion2) == 0)
        return SessionStatus::BadVersion;
    return SessionStatus::Ok;
}

int EncodeSessionConnect(COctetWriter& w, std::uint8_t spdu, const SessionConnect& c, Bytes userData)
{
    // Connect/accept item: protocol options 0, version 2.
    const std::uint8_t item[] = {kSpiProtocolOptions, 1, 0, kSpiVersionNumber, 1, kSessionVersion2};
    const std::uint8_t req[] = {static_cast<std::uint8_t>(kSessionRequirementDuplex >> 8),
                                static_cast<std::uint8_t>(kSessionRequirementDuplex & 0xFF)};
    std::size_t body = ParamSize(sizeof item) + ParamSize(sizeof req);
    if (!c.callingSsel.empty()) body += ParamSize(c.callingSsel.size());
    if (!c.calledSsel.empty()) body += ParamSize(c.calledSsel.size());
    // User data above 512 bytes needs the extended parameter (version 2).
    std::uint8_t udPi = userData.size() > 512 ? kSpiExtendedUserData : kSpiUserData;
    body += ParamSize(userData.size());
    if (body > 0xFFFF) return -1;
    w.U8(spdu);
    PutLength(w, body);
    PutParam(w, kSpiConnectAcceptItem, item);
    PutParam(w, kSpiSessionRequirement, req);
    if (!c.callingSsel.empty()) PutParam(w, kSpiCallingSsel, c.callingSsel);
    if (!c.calledSsel.empty()) PutParam(w, kSpiCalledSsel, c.calledSsel);
    PutParam(w, udPi, userData);
    return w.Overflow() ? -1 : 0;
}

int EncodeSessionRefuse(COctetWriter& w, std::uint8_t reason, Bytes userData)
{
    const std::uint8_t transport[] = {kSessionAbortRelease};
    std::vector<std::uint8_t> why{reason};
    why.insert(why.end(), userData.begin(), userData.end());
    w.U8(kSpduRefuse);
    PutLength(w, ParamSize(1) + ParamSize(why.size()));
    PutParam(w, kSpiTransportDisconnect, transport);
    PutParam(w, kSpiReasonCode, why);
    return w.Overflow() ? -1 : 0;
}

int EncodeSessionData(COctetWriter& w, Bytes userData)
{
    w.U8(kSpduDataOrGiveTokens);
    w.U8(0);
    w.U8(kSpduDataOrGiveTokens);
    w.U8(0);
    w.Put(userData);
    return w.Overflow() ? -1 : 0;
}

int EncodeSessionRelease(COctetWriter& w, std::uint8_t spdu, Bytes userData)
{
    std::size_t body = 0;
    const std::uint8_t transport[] = {kSessionAbortRelease};
    if (spdu == kSpduFinish) body += ParamSize(1);
    if (!userData.empty()) body += ParamSize(userData.size());
    w.U8(spdu);
    PutLength(w, body);
    if (spdu == kSpduFinish) PutParam(w, kSpiTransportDisconnect, transport);
    if (!userData.empty()) PutParam(w, kSpiUserData, userData);
    return w.Overflow() ? -1 : 0;
}

int EncodeSessionAbort(COctetWriter& w, std::uint8_t bits, Bytes userData)
{
    const std::uint8_t transport[] = {bits};
    std::size_t body = ParamSize(1);
    if (!userData.empty()) body += ParamSize(userData.size());
    w.U8(kSpduAbort);
    PutLength(w, body);
    PutParam(w, kSpiTransportDisconnect, transport);
    if (!userData.empty()) PutParam(w, kSpiUserData, userData);
    return w.Overflow() ? -1 : 0;
}

int EncodeSessionAbortAccept(COctetWriter& w)
{
    w.U8(kSpduAbortAccept);
    w.U8(0);
    return w.Overflow() ? -1 : 0;
}

} // namespace MmsKit::Iso
