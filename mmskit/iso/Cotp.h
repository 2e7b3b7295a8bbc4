// ISO 8073 / X.224 transport class 0 over RFC 1006: CR, CC, DR, DT and ER
// TPDUs, and reassembly of DT sequences.
#pragma once

#include "COctetCursor.h"

#include <vector>

namespace MmsKit::Iso {

// TPDU codes (upper four bits of the second byte).
constexpr std::uint8_t kCotpCr = 0xE0;
constexpr std::uint8_t kCotpCc = 0xD0;
constexpr std::uint8_t kCotpDr = 0x80;
constexpr std::uint8_t kCotpDt = 0xF0;
constexpr std::uint8_t kCotpEr = 0x70;
// DT: bit 8 of the third byte marks the last TPDU of a TSDU.
constexpr std::uint8_t kCotpEot = 0x80;

// Parameter codes of CR and CC (ISO 8073 13.3.4).
constexpr std::uint8_t kCotpParamTpduSize = 0xC0;
constexpr std::uint8_t kCotpParamCallingTsap = 0xC1;
constexpr std::uint8_t kCotpParamCalledTsap = 0xC2;
constexpr std::uint8_t kCotpParamPrefTpduSize = 0xF0;
// ER: invalid TPDU parameter.
constexpr std::uint8_t kCotpParamInvalidTpdu = 0xC1;

// ER reject causes (ISO 8073 13.12.3).
constexpr std::uint8_t kCotpRejectNotSpecified = 0;
constexpr std::uint8_t kCotpRejectInvalidParamCode = 1;
constexpr std::uint8_t kCotpRejectInvalidTpdu = 2;
constexpr std::uint8_t kCotpRejectInvalidParamValue = 3;

// DR reasons used here.
constexpr std::uint8_t kCotpDrAddressUnknown = 0x03;  // no such called TSAP
constexpr std::uint8_t kCotpDrNormal = 0x80;
constexpr std::uint8_t kCotpDrCongestion = 0x81;
constexpr std::uint8_t kCotpDrProtocolError = 0x85;

constexpr std::size_t kMaxTsapLength = 16;
constexpr std::uint32_t kCotpMinTpduSize = 128;
constexpr std::uint32_t kCotpMaxTpduSize = 8192;

struct CotpConnect {
    std::uint16_t dstRef = 0;
    std::uint16_t srcRef = 0;
    std::uint8_t classOption = 0;       // class 0, no options
    std::uint32_t tpduSize = 0;         // 0: not given (128 by default)
    std::vector<std::uint8_t> callingTsap;
    std::vector<std::uint8_t> calledTsap;
};

enum class CotpKind { Cr, Cc, Dr, Dt, Er };

// BadParameter: a known CR/CC parameter with a value outside its range
// (TPDU size, over-long TSAP).
enum class CotpStatus { Ok, Malformed, UnknownCode, BadClass, BadParameter };

struct CotpPdu {
    CotpKind kind = CotpKind::Dt;
    CotpConnect connect;                // CR, CC
    std::uint16_t dstRef = 0;           // DR, ER
    std::uint16_t srcRef = 0;           // DR
    std::uint8_t reason = 0;            // DR reason, ER reject cause
    bool eot = false;                   // DT
    Bytes userData;                     // DT
};

// Decodes one TPDU (the payload of a TPKT). Only class 0 is accepted.
CotpStatus DecodeCotp(Bytes tpdu, CotpPdu& out);

// The ER reject cause that answers a TPDU refused with this status: an
// out-of-range parameter is "invalid parameter value", anything else that
// cannot be taken as a class 0 TPDU "invalid TPDU type".
std::uint8_t CotpRejectCause(CotpStatus st);

// Encoders; each returns 0, or -1 on overflow of the writer.
int EncodeCotpConnect(COctetWriter& w, std::uint8_t code, const CotpConnect& c);
int EncodeCotpDr(COctetWriter& w, std::uint16_t dstRef, std::uint16_t srcRef, std::uint8_t reason);
int EncodeCotpEr(COctetWriter& w, std::uint16_t dstRef, std::uint8_t cause, Bytes badTpdu);
int EncodeCotpDtHeader(COctetWriter& w, bool eot);

// The TPDU size code of the CR/CC parameter is log2 of the size (7..13).
std::uint8_t CotpSizeCode(std::uint32_t size);
// Largest supported size not above the proposal (proposal 0: 128 per class 0).
std::uint32_t CotpNegotiateSize(std::uint32_t proposed, std::uint32_t ownMax);

// Joins DT TPDUs into one TSDU, bounded by a maximum TSDU size.
class CCotpReassembly {
public:
    explicit CCotpReassembly(std::size_t maxTsdu) : m_max(maxTsdu) {}
    enum class Result { More, Complete, TooLong };
    // Adds one DT's user data; on Complete the TSDU is in Tsdu() until the
    // next Add.
    Result Add(Bytes data, bool eot);
    const std::vector<std::uint8_t>& Tsdu() const { return m_tsdu; }
    void Reset() { m_tsdu.clear(); m_done = false; }

private:
    std::size_t m_max;
    std::vector<std::uint8_t> m_tsdu;
    bool m_done = false;
};

} // namespace MmsKit::Iso
