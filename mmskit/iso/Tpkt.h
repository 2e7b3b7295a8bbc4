// RFC 1006 TPKT: version 3, reserved 0, 16-bit big-endian length that
// counts the 4 header bytes, then one TPDU.
#pragma once

#include "COctetCursor.h"

#include <vector>

namespace MmsKit::Iso {

constexpr std::uint8_t kTpktVersion = 3;
constexpr std::size_t kTpktHeaderSize = 4;
// A TPKT carries at most one TPDU of the largest COTP size plus its header.
constexpr std::size_t kTpktMaxLength = 8192 + kTpktHeaderSize;

enum class TpktStatus { Ok, Incomplete, BadVersion, BadLength };

// Decodes one whole TPKT at the start of data. On Ok, tpdu is the payload
// and consumed the TPKT's length; Incomplete means more bytes are needed.
// maxLength bounds the announced length (header included).
TpktStatus DecodeTpkt(Bytes data, Bytes& tpdu, std::size_t& consumed,
                      std::size_t maxLength = kTpktMaxLength);

// Writes header and payload; 0, or -1 when the payload is too long for a
// TPKT or the writer overflows.
int EncodeTpkt(COctetWriter& w, Bytes tpdu);

// Writes only the header for a payload of the given size, for callers that
// build the TPDU in place after it. 0 or -1.
int EncodeTpktHeader(COctetWriter& w, std::size_t tpduSize);

// Stream framer: collects TCP bytes and hands out whole TPKTs. The buffer
// never grows beyond one TPKT of the largest allowed length.
class CTpktFramer {
public:
    explicit CTpktFramer(std::size_t maxLength = kTpktMaxLength) : m_max(maxLength) {}

    // Appends received bytes; returns false when they would exceed the
    // buffer (only possible when Next was not drained).
    bool Feed(Bytes data);
    // Next whole TPKT (header included) or Incomplete; an error status means
    // the stream is broken and the connection must end.
    TpktStatus Next(std::vector<std::uint8_t>& tpkt);

private:
    std::size_t m_max;
    std::vector<std::uint8_t> m_buf;
};

} // namespace MmsKit::Iso
