// Decoding of received GOOSE frames (frame begins with the destination MAC
// address): the Ethernet header fields and the goosePdu. Texts are views
// into the frame; entry positions are offsets into the frame, so the frame
// must stay unchanged while the information is used.
//
// Any task may decode into its own SGooseFrameInfo.
#pragma once

#include "BerStatus.h"
#include "BerValues.h"
#include "GooseTags.h"
#include "RuntimeType.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace MmsKit {

// Largest data set a received frame may announce.
constexpr std::size_t kMaxGooseEntries = 1024;

struct SGooseEntryPos {
    std::size_t offset = 0;  // first byte of the entry's Data element in the frame
    std::size_t length = 0;  // whole element
};

struct SGooseFrameInfo {
    std::uint8_t destination[6] = {};
    std::uint8_t source[6] = {};
    bool hasVlan = false;
    std::uint16_t vlanTci = 0;
    std::uint16_t etherType = 0;
    std::uint16_t appId = 0;
    std::uint16_t length = 0;

    std::string_view gocbRef;
    std::uint32_t timeAllowedToLive = 0;
    std::string_view datSet;
    bool hasGoId = false;
    std::string_view goId;
    SUtcTime t;
    std::uint32_t stNum = 0;
    std::uint32_t sqNum = 0;
    bool test = false;
    std::uint32_t confRev = 0;
    bool ndsCom = false;
    std::uint32_t numDatSetEntries = 0;
    std::vector<SGooseEntryPos> entries;

    const char* error = nullptr;  // why the last decode failed
};

// Ethernet header only (MACs, optional 802.1Q tag, EtherType, APPID,
// length): 0, or -1 when the frame is too short, not of EtherType 0x88B8 or
// its length field does not fit the frame.
int DecodeGooseHeader(std::span<const std::uint8_t> frame, SGooseFrameInfo& info);

// Header and goosePdu: 0, or -1 with info.error set. numDatSetEntries must
// match the entries in allData.
int DecodeGooseFrame(std::span<const std::uint8_t> frame, SGooseFrameInfo& info);

// Decodes entry `index` of a decoded frame into value memory of its type
// (MmsDataCodec.h); the memory is unchanged on failure.
BerStatus DecodeGooseEntry(std::span<const std::uint8_t> frame, const SGooseFrameInfo& info, std::size_t index,
                           RtSpan type, std::uint8_t* data, std::size_t dataSize);

}  // namespace MmsKit
