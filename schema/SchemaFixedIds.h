// Element name ids that the Dcl format writes with one attribute index per
// byte (their attribute indexes go beyond 15): scl:DA, scl:ReportControl,
// scl:LogControl, scl:ExtRef, scl:DOI, kor5:FBType, kor5:InterfaceIn,
// kor5:InterfaceOut, orvque:ExtRef. The generated factory checks at compile
// time that the tables give exactly these.
#pragma once
#include <cstdint>

namespace Orvanta::Korvelan::Scl {

constexpr std::uint16_t kDclWideAttributeElementIds[] = {56, 150, 151, 178, 221, 448, 455, 456, 1248};

}  // namespace Orvanta::Korvelan::Scl
