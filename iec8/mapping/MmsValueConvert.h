// One reported component into the MMS variable memory: the value under the
// DTT cursor is compared with what the memory holds at the runtime
// element's place and, when it differs, written there. The element's
// trigger options (in its runtime reference) and the data's reason code
// give the reason with which the change is offered to the reports.
//
// Memory forms (the MMS kit's, RuntimeType.h): BOOLEAN and INT8 1 byte,
// INT16 2, INT24/INT32 4, INT64 4 or 8 (the element's size), FLOAT32 4,
// Enum 1, Dbpos/Tcmd 1 (the 2-bit value in bits 7-6), Octet64 u16 length
// and 64 bytes, VisString64 65 bytes, VisString255 256 bytes, Timestamp a
// UTC time (u32 seconds, u32 fraction, u32 quality), Quality a 13-bit
// variable bit string (i16 13, two bytes), ObjRef a text of the element's
// size. Every write stays inside the element's data size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "CDTT_Access.h"
#include "RuntimeType.h"
#include "tBinData.h"

namespace MMS {

// Text of an object reference for an ObjRef value: the MMS reference of
// its mapping entry when it has one; null: the reference's own text.
using TObjRefText = std::function<bool(const Orvanta::Korvelan::Scl::tCompressedPath& path, std::string& text)>;

struct SConvertContext {
    std::uint32_t edition = 2;  // 1 forces the time accuracy to 10 bits
    TObjRefText objRefText;
};

// Trigger options of a runtime element (its reference's byte), 0 without.
std::uint8_t ElementTrgOps(const MmsKit::SRuntimeElement& element);

// Converts the component under the cursor: 1 when it counts as changed,
// else 0; `reason` receives the trigger options of the change (dchg 0x02,
// qchg 0x04, dupd 0x08). A component that cannot be read, a type the memory
// has no form for, or an element too small for the form changes nothing.
int MmsConvertValue(FirmwareBase::CDTT_Access& cursor, std::uint8_t* address, const MmsKit::SRuntimeElement& element,
                    std::uint8_t entryReason, std::uint8_t& reason, const SConvertContext& context);

}  // namespace MMS
