// Bounded octet reader and writer for the fixed-field ISO layers (TPKT, COTP,
// session). The BER layers use the asn1 cursor; these layers have no TLV
// structure, only length-indicated fields, so they need nothing more than
// reads and writes that know where the buffer ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace MmsKit::Iso {

using Bytes = std::span<const std::uint8_t>;

// Reader over a const byte span. Every read returns false (and reads
// nothing) when the bytes are not there; the position then stays put.
class COctetReader {
public:
    explicit COctetReader(Bytes data) : m_data(data) {}

    std::size_t Remaining() const { return m_data.size() - m_pos; }
    std::size_t Position() const { return m_pos; }
    bool AtEnd() const { return m_pos == m_data.size(); }

    bool U8(std::uint8_t& out)
    {
        if (Remaining() < 1) return false;
        out = m_data[m_pos++];
        return true;
    }
    bool U16Be(std::uint16_t& out)
    {
        if (Remaining() < 2) return false;
        out = static_cast<std::uint16_t>((m_data[m_pos] << 8) | m_data[m_pos + 1]);
        m_pos += 2;
        return true;
    }
    // Takes the next n bytes as a sub-span.
    bool Take(std::size_t n, Bytes& out)
    {
        if (Remaining() < n) return false;
        out = m_data.subspan(m_pos, n);
        m_pos += n;
        return true;
    }
    Bytes Rest() const { return m_data.subspan(m_pos); }

private:
    Bytes m_data;
    std::size_t m_pos = 0;
};

// Writer into a caller's buffer. A write that does not fit sets the
// overflow flag and writes nothing; later writes are refused too, so one
// check at the end covers the whole PDU.
class COctetWriter {
public:
    explicit COctetWriter(std::span<std::uint8_t> buf) : m_buf(buf) {}

    bool Overflow() const { return m_overflow; }
    std::size_t Size() const { return m_pos; }
    Bytes Written() const { return Bytes(m_buf.data(), m_pos); }

    void U8(std::uint8_t v)
    {
        if (!Room(1)) return;
        m_buf[m_pos++] = v;
    }
    void U16Be(std::uint16_t v)
    {
        if (!Room(2)) return;
        m_buf[m_pos++] = static_cast<std::uint8_t>(v >> 8);
        m_buf[m_pos++] = static_cast<std::uint8_t>(v);
    }
    void Put(Bytes b)
    {
        if (!Room(b.size())) return;
        if (!b.empty()) std::memcpy(m_buf.data() + m_pos, b.data(), b.size());
        m_pos += b.size();
    }
    // Overwrites one byte already written (length fields patched after the body).
    void PatchU8(std::size_t at, std::uint8_t v)
    {
        if (at < m_pos) m_buf[at] = v;
    }
    void PatchU16Be(std::size_t at, std::uint16_t v)
    {
        if (at + 1 < m_pos) {
            m_buf[at] = static_cast<std::uint8_t>(v >> 8);
            m_buf[at + 1] = static_cast<std::uint8_t>(v);
        }
    }

private:
    bool Room(std::size_t n)
    {
        if (m_overflow || m_buf.size() - m_pos < n) {
            m_overflow = true;
            return false;
        }
        return true;
    }

    std::span<std::uint8_t> m_buf;
    std::size_t m_pos = 0;
    bool m_overflow = false;
};

} // namespace MmsKit::Iso
