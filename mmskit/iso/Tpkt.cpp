#include "Tpkt.h"

namespace MmsKit::Iso {

TpktStatus DecodeTpkt(Bytes data, Bytes& tpdu, std::size_t& consumed, std::size_t maxLength)
{
    COctetReader r(data);
    std::uint8_t version = 0, reserved = 0;
    std::uint16_t length = 0;
    if (!r.U8(version)) return TpktStatus::Incomplete;
    if (version != kTpktVersion) return TpktStatus::BadVersion;
    if (!r.U8(reserved) || !r.U16Be(length)) return TpktStatus::Incomplete;
    // The smallest TPDU (a DT header) has 3 bytes; anything shorter than the
    // header itself cannot be a TPKT at all.
    if (length < kTpktHeaderSize + 1 || length > maxLength) return TpktStatus::BadLength;
    if (!r.Take(length - kTpktHeaderSize, tpdu)) return TpktStatus::Incomplete;
    consumed = length;
    return TpktStatus::Ok;
}

int EncodeTpktHeader(COctetWriter& w, std::size_t tpduSize)
{
    std::size_t total = tpduSize + kTpktHeaderSize;
    if (total > 0xFFFF) return -1;
    w.U8(kTpktVersion);
    w.U8(0);
    w.U16Be(static_cast<std::uint16_t>(total));
    return w.Overflow() ? -1 : 0;
}

int EncodeTpkt(COctetWriter& w, Bytes tpdu)
{
    if (EncodeTpktHeader(w, tpdu.size()) != 0) return -1;
    w.Put(tpdu);
    return w.Overflow() ? -1 : 0;
}

bool CTpktFramer::Feed(Bytes data)
{
    if (m_buf.size() + data.size() > 2 * m_max) return false;
    m_buf.insert(m_buf.end(), data.begin(), data.end());
    return true;
}

TpktStatus CTpktFramer::Next(std::vector<std::uint8_t>& tpkt)
{
    Bytes tpdu;
    std::size_t consumed = 0;
    TpktStatus st = DecodeTpkt(Bytes(m_buf.data(), m_buf.size()), tpdu, consumed, m_max);
    if (st != TpktStatus::Ok) return st;
    tpkt.assign(m_buf.begin(), m_buf.begin() + static_cast<std::ptrdiff_t>(consumed));
    m_buf.erase(m_buf.begin(), m_buf.begin() + static_cast<std::ptrdiff_t>(consumed));
    return TpktStatus::Ok;
}

} // namespace MmsKit::Iso
