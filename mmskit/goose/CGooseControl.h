// The GOOSE control of one publisher or subscription: the goosePdu header
// fields, the Ethernet header fields behind the MAC addresses, and the
// data-set entries bound to their runtime types and value memory.
//
// Encoding (publisher): Encode() writes the whole frame behind the MAC
// addresses into the caller's buffer so that it ends at the buffer's end,
// and remembers where the data part (test, confRev, ndsCom,
// numDatSetEntries, allData) begins. ReencodeHeader() writes only the
// header fields (gocbRef, timeAllowedToLive, datSet, goID, t, stNum, sqNum,
// the goosePdu tag and length, and the Ethernet fields) again in front of
// that unchanged data part, for retransmissions. Both leave 12 bytes free in
// front of the frame for the destination and source MAC addresses, which
// the caller writes (WriteMacs).
//
// A control is used by one task at a time (the caller's semaphore).
#pragma once

#include "BerValues.h"
#include "GooseTags.h"
#include "RuntimeType.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace MmsKit {

struct SGooseEntry {
    RtSpan type;
    std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    bool hasValue = false;  // subscription: a value was received into the memory
};

struct SGooseFrameInfo;

// Where an encoded frame lies in the caller's buffer: `frameStart` is the
// first byte of the destination MAC address; the frame is `frameLength`
// bytes (MAC addresses included), `pduLength` = frameLength - 12.
struct SGooseFrameSpan {
    std::size_t frameStart = 0;
    std::size_t frameLength = 0;
    std::size_t pduLength = 0;
};

class CGooseControl {
public:
    CGooseControl() = default;
    // Control for a data set of `entryCount` members (entries unbound).
    CGooseControl(std::string gocbRef, std::string datSet, std::string goId, std::size_t entryCount);

    // Binds data-set entry `index` to its type and memory: 0, or -1 for an
    // index beyond the count, an empty type or memory smaller than the type.
    int BindEntry(std::size_t index, RtSpan type, std::uint8_t* data, std::size_t dataSize);
    std::size_t EntryCount() const { return m_entries.size(); }
    // Subscription: decodes entry `index` of a received frame into the bound
    // memory of entry `index` and marks it as having a value. The memory is
    // unchanged on failure (unbound entry, type mismatch, bad value).
    BerStatus DecodeEntry(std::size_t index, std::span<const std::uint8_t> frame, const SGooseFrameInfo& info);
    const SGooseEntry& Entry(std::size_t index) const { return m_entries[index]; }

    // Encodes the whole frame into `buffer` (up to kMaxFrame bytes used):
    // 0, or -1 when an entry is unbound or does not encode, or the frame does
    // not fit.
    int Encode(std::span<std::uint8_t> buffer, SGooseFrameSpan& frame);
    // Re-encodes the header in front of the data part left by the last
    // Encode() in the same buffer: 0, or -1 when nothing was encoded yet.
    int ReencodeHeader(std::span<std::uint8_t> buffer, SGooseFrameSpan& frame);
    bool Encoded() const { return m_dataLength != 0; }

    // Writes destination and source MAC in front of an encoded frame.
    static void WriteMacs(std::span<std::uint8_t> buffer, const SGooseFrameSpan& frame,
                          const std::uint8_t (&destination)[6], const std::uint8_t (&source)[6]);

    std::string gocbRef;
    std::string datSet;
    std::string goId;  // not sent when empty
    std::uint32_t confRev = 0;
    bool test = false;
    bool ndsCom = false;
    std::uint32_t stNum = 0;
    std::uint32_t sqNum = 0;
    SUtcTime t;
    std::uint32_t timeAllowedToLive = 0;  // ms
    std::uint16_t appId = 0;
    // 802.1Q tag control word: priority in the top 3 bits, VLAN id in the low 12.
    std::uint16_t vlanTci = 0x8000;

private:
    std::vector<SGooseEntry> m_entries;
    std::size_t m_dataPos = 0;     // where the data part begins in the buffer
    std::size_t m_dataLength = 0;  // its length, 0 before the first Encode()
    std::size_t m_bufferSize = 0;  // size of the buffer it was encoded into
};

// Pads a frame shorter than kMinFrame bytes with zeros: the bytes to send
// (the frame itself when long enough, else `pad` filled).
std::span<const std::uint8_t> PadGooseFrame(std::span<const std::uint8_t> frame,
                                            std::span<std::uint8_t, Goose::kMinFrame> pad);

}  // namespace MmsKit
