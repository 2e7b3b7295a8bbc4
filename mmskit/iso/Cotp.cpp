#include "Cotp.h"

namespace MmsKit::Iso {

namespace {

// Size code 7 (128 bytes) to 13 (8192 bytes), ISO 8073 13.3.4 b).
bool SizeFromCode(std::uint8_t code, std::uint32_t& size)
{
    if (code < 7 || code > 13) return false;
    size = 1u << code;
    return true;
}

CotpStatus DecodeConnect(COctetReader& r, CotpConnect& c)
{
    if (!r.U16Be(c.dstRef) || !r.U16Be(c.srcRef) || !r.U8(c.classOption)) return CotpStatus::Malformed;
    if ((c.classOption >> 4) != 0) return CotpStatus::BadClass;
    while (!r.AtEnd()) {
        std::uint8_t code = 0, len = 0;
        Bytes value;
        if (!r.U8(code) || !r.U8(len) || !r.Take(len, value)) return CotpStatus::Malformed;
        switch (code) {
        case kCotpParamTpduSize:
            if (len != 1 || !SizeFromCode(value[0], c.tpduSize)) return CotpStatus::BadParameter;
            break;
        case kCotpParamCallingTsap:
            if (len > kMaxTsapLength) return CotpStatus::BadParameter;
            c.callingTsap.assign(value.begin(), value.end());
            break;
        case kCotpParamCalledTsap:
            if (len > kMaxTsapLength) return CotpStatus::BadParameter;
            c.calledTsap.assign(value.begin(), value.end());
            break;
        default:
            // Other parameters (preferred TPDU size, version, checksum...)
            // are not used in class 0 and are ignored as ISO 8073 allows.
            break;
        }
    }
    return CotpStatus::Ok;
}

} // namespace

CotpStatus DecodeCotp(Bytes tpdu, CotpPdu& out)
{
    COctetReader outer(tpdu);
    std::uint8_t li = 0;
    Bytes header;
    if (!outer.U8(li) || li == 0 || li == 255 || !outer.Take(li, header)) return CotpStatus::Malformed;
    COctetReader r(header);
    std::uint8_t code = 0;
    r.U8(code);
    switch (code & 0xF0) {
    case kCotpCr:
    case kCotpCc: {
        out.kind = (code & 0xF0) == kCotpCr ? CotpKind::Cr : CotpKind::Cc;
        out.connect = CotpConnect{};
        // CR/CC user data is not allowed in class 0.
        if (!outer.AtEnd()) return CotpStatus::Malformed;
        return DecodeConnect(r, out.connect);
    }
    case kCotpDr:
        out.kind = CotpKind::Dr;
        if (!r.U16Be(out.dstRef) || !r.U16Be(out.srcRef) || !r.U8(out.reason)) return CotpStatus::Malformed;
        return CotpStatus::Ok;
    case kCotpDt: {
        out.kind = CotpKind::Dt;
        std::uint8_t nr = 0;
        if (!r.U8(nr) || !r.AtEnd()) return CotpStatus::Malformed;
        out.eot = (nr & kCotpEot) != 0;
        out.userData = outer.Rest();
        return CotpStatus::Ok;
    }
    case kCotpEr:
        out.kind = CotpKind::Er;
        if (!r.U16Be(out.dstRef) || !r.U8(out.reason)) return CotpStatus::Malformed;
        return CotpStatus::Ok;
    default:
        return CotpStatus::UnknownCode;
    }
}

std::uint8_t CotpRejectCause(CotpStatus st)
{
    return st == CotpStatus::BadParameter ? kCotpRejectInvalidParamValue : kCotpRejectInvalidTpdu;
}

std::uint8_t CotpSizeCode(std::uint32_t size)
{
    std::uint8_t code = 7;
    while (code < 13 && (1u << (code + 1)) <= size) ++code;
    return code;
}

std::uint32_t CotpNegotiateSize(std::uint32_t proposed, std::uint32_t ownMax)
{
    std::uint32_t p = proposed == 0 ? kCotpMinTpduSize : proposed;
    std::uint32_t size = p < ownMax ? p : ownMax;
    if (size < kCotpMinTpduSize) size = kCotpMinTpduSize;
    return 1u << CotpSizeCode(size);
}

int EncodeCotpConnect(COctetWriter& w, std::uint8_t code, const CotpConnect& c)
{
    std::size_t start = w.Size();
    w.U8(0); // length indicator, patched below
    w.U8(code);
    w.U16Be(c.dstRef);
    w.U16Be(c.srcRef);
    w.U8(c.classOption);
    if (c.tpduSize != 0) {
        w.U8(kCotpParamTpduSize);
        w.U8(1);
        w.U8(CotpSizeCode(c.tpduSize));
    }
    if (!c.callingTsap.empty()) {
        w.U8(kCotpParamCallingTsap);
        w.U8(static_cast<std::uint8_t>(c.callingTsap.size()));
        w.Put(c.callingTsap);
    }
    if (!c.calledTsap.empty()) {
        w.U8(kCotpParamCalledTsap);
        w.U8(static_cast<std::uint8_t>(c.calledTsap.size()));
        w.Put(c.calledTsap);
    }
    if (w.Overflow()) return -1;
    w.PatchU8(start, static_cast<std::uint8_t>(w.Size() - start - 1));
    return 0;
}

int EncodeCotpDr(COctetWriter& w, std::uint16_t dstRef, std::uint16_t srcRef, std::uint8_t reason)
{
    w.U8(6);
    w.U8(kCotpDr);
    w.U16Be(dstRef);
    w.U16Be(srcRef);
    w.U8(reason);
    return w.Overflow() ? -1 : 0;
}

int EncodeCotpEr(COctetWriter& w, std::uint16_t dstRef, std::uint8_t cause, Bytes badTpdu)
{
    // The invalid-TPDU parameter carries the offending header, at most the
    // bytes that fit a one-byte length indicator.
    Bytes shown = badTpdu.size() > 64 ? badTpdu.first(64) : badTpdu;
    w.U8(static_cast<std::uint8_t>(4 + 2 + shown.size()));
    w.U8(kCotpEr);
    w.U16Be(dstRef);
    w.U8(cause);
    w.U8(kCotpParamInvalidTpdu);
    w.U8(static_cast<std::uint8_t>(shown.size()));
    w.Put(shown);
    return w.Overflow() ? -1 : 0;
}

int EncodeCotpDtHeader(COctetWriter& w, bool eot)
{
    w.U8(2);
    w.U8(kCotpDt);
    w.U8(eot ? kCotpEot : 0);
    return w.Overflow() ? -1 : 0;
}

CCotpReassembly::Result CCotpReassembly::Add(Bytes data, bool eot)
{
    if (m_done) {
        m_tsdu.clear();
        m_done = false;
    }
    if (m_tsdu.size() + data.size() > m_max) {
        m_tsdu.clear();
        return Result::TooLong;
    }
    m_tsdu.insert(m_tsdu.end(), data.begin(), data.end());
    if (!eot) return Result::More;
    m_done = true;
    return Result::Complete;
}

} // namespace MmsKit::Iso
