// Tags of the IEC 61850-8-1 GOOSE PDU (IECGoosePdu ::= [APPLICATION 1]
// IMPLICIT SEQUENCE) and the Ethernet header fields in front of it.
#pragma once

#include "BerTag.h"

#include <cstddef>
#include <cstdint>

namespace MmsKit::Goose {

constexpr SBerTag kGoosePdu = ApplicationTag(1, true);
constexpr SBerTag kGocbRef = ContextTag(0);
constexpr SBerTag kTimeAllowedToLive = ContextTag(1);
constexpr SBerTag kDatSet = ContextTag(2);
constexpr SBerTag kGoId = ContextTag(3);
constexpr SBerTag kT = ContextTag(4);
constexpr SBerTag kStNum = ContextTag(5);
constexpr SBerTag kSqNum = ContextTag(6);
constexpr SBerTag kTest = ContextTag(7);  // "simulation" in edition 2
constexpr SBerTag kConfRev = ContextTag(8);
constexpr SBerTag kNdsCom = ContextTag(9);
constexpr SBerTag kNumDatSetEntries = ContextTag(10);
constexpr SBerTag kAllData = ContextTag(11, true);
constexpr SBerTag kSecurity = ContextTag(12);

constexpr std::uint16_t kEtherType = 0x88B8;
constexpr std::uint16_t kVlanTpid = 0x8100;
constexpr std::size_t kMacSize = 6;
constexpr std::size_t kMacsSize = 2 * kMacSize;
// 802.1Q tag (4), EtherType (2), APPID (2), length (2), two reserved words (4).
constexpr std::size_t kHeaderSize = 14;
constexpr std::size_t kMaxFrame = 1540;
constexpr std::size_t kMinFrame = 60;
// The length field counts APPID, length, the reserved words and the PDU.
constexpr std::size_t kLengthFieldBase = 8;

}  // namespace MmsKit::Goose
