// The IEC8ParDB file: a 180-byte little-endian header, then 19 sections
// located by the header's offsets and sizes (see Iec8ParDbImage.h for what
// they hold). Decode checks, in this order, the size of the header, the
// magic, the CRC-32 of everything after the header, the version text, and
// then every offset, size, count, reference and text of the sections
// against the file before it uses it. Encode lays the sections out in the
// writer's order (LD, LNInst, LNType, RtRef, DataSet, Rcb, Log, LogControl,
// GoCb, DttMappingEntry, DttElementInfo, HashNode, MmsMappingData,
// MmsMappingEntry, MmsReportEntry, ExtRef, Sgcb, Path, String).
//
// The sampled-value control blocks follow the last section as a block the
// header does not name, so that a reader of the 19 sections passes over it
// (the checksum covers it): the tag "SvCb" (4 bytes), a u32 size, and that
// many bytes of 36-byte records {u32 domain, u32 block component, u32
// MsvID/UsvID, u32 DatSet (string references), u32 ConfRev, u16 SmpRate,
// u16 noASDU, byte OptFlds, byte SmpMod, u16 APPID, u16 VLAN (as the GoCb
// record's), 6 bytes MAC address}. A file without such blocks ends with its
// last section; other bytes after the sections are passed over, as before.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Iec8ParDbImage.h"

namespace MMS {

namespace ParDbFormat {
constexpr std::uint32_t kMagic = 0x49454338;  // "8CEI" in file order
constexpr const char* kVersion = "V01.00.018";
constexpr std::size_t kHeaderSize = 180;
constexpr std::uint32_t kNoRef = 0xFFFFFFFF;
constexpr std::uint32_t kFirstDynamicTypeId = 498;
constexpr std::uint32_t kLastDynamicTypeId = 498 + 9999;

// Record sizes.
constexpr std::size_t kLdSize = 17;
constexpr std::size_t kLnTypeHeadSize = 8;
constexpr std::size_t kRtRefSize = 18;
constexpr std::size_t kLnInstSize = 13;
constexpr std::size_t kDataSetHeadSize = 12;
constexpr std::size_t kDataSetMemberSize = 8;
constexpr std::size_t kRcbSize = 53;
constexpr std::size_t kLogSize = 8;
constexpr std::size_t kLogControlSize = 25;
constexpr std::size_t kGoCbSize = 52;
constexpr std::size_t kSvCbSize = 36;
constexpr std::size_t kSvCbHeadSize = 8;
constexpr std::uint32_t kSvCbTag = 0x62437653;  // "SvCb" in file order
constexpr std::size_t kSgcbSize = 4;
constexpr std::size_t kHashNodeSize = 16;
constexpr std::size_t kMappingDataSize = 48;
constexpr std::size_t kMappingEntrySize = 48;
constexpr std::size_t kReportEntrySize = 12;
constexpr std::size_t kDttMappingEntrySize = 26;
constexpr std::size_t kDttElementInfoSize = 8;
constexpr std::size_t kExtRefSize = 28;

// Text limits (characters without the NUL).
constexpr std::size_t kMaxMemberName = 64;
constexpr std::size_t kMaxClientName = 64;
constexpr std::size_t kMaxRptId = 129;
constexpr std::size_t kMaxReference = 129;  // edition 2; 65 in edition 1
constexpr std::size_t kMaxReferenceEd1 = 65;

// Header fields (byte offsets).
constexpr std::size_t kOffMagic = 0;
constexpr std::size_t kOffVersion = 4;
constexpr std::size_t kOffChecksum = 8;
constexpr std::size_t kOffMaxDynAssoc = 12;
constexpr std::size_t kOffMaxReports = 16;
constexpr std::size_t kOffEdition = 164;
constexpr std::size_t kOffCompKey = 168;
}  // namespace ParDbFormat

// Why a file was refused.
enum class EParDbFault {
    None,
    Truncated,  // shorter than the header
    Magic,
    Checksum,
    Version,
    Malformed,  // a section, reference, count or text outside the file's bounds
};

struct SParDbDecodeResult {
    EParDbFault fault = EParDbFault::None;
    std::string detail;         // what was wrong, for the report
    std::uint32_t magic = 0;    // as found
    std::uint32_t stored = 0;   // checksum of the header
    std::uint32_t computed = 0; // checksum of the bytes after the header
    std::string version;        // version text as found (bounded), for the report
};

// The standard CRC-32 (IEEE 802.3) of the bytes, fed in steps: start with
// 0xFFFFFFFF, invert at the end.
std::uint32_t Iec8ParDbCrc32Init();
std::uint32_t Iec8ParDbCrc32Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count);
std::uint32_t Iec8ParDbCrc32Final(std::uint32_t crc);

// Decodes a whole file into `image`. The result's fault is None on success;
// on a fault `image` is left in an unspecified state. The checksum is taken
// in steps of kChecksumStep bytes; `afterStep`, when given, runs after each
// (the loader pauses there so that a large file does not hold the CPU).
constexpr std::size_t kChecksumStep = 32768;
SParDbDecodeResult DecodeIec8ParDb(std::span<const std::uint8_t> file, SIec8ParDbImage& image,
                                   void (*afterStep)() = nullptr);

// Encodes an image: 0 with the file bytes, or -1 with `error` set when the
// image is inconsistent (a record index out of range or used twice, a text
// longer than its field allows, a path longer than a record can say).
int EncodeIec8ParDb(const SIec8ParDbImage& image, std::vector<std::uint8_t>& file, std::string& error);

}  // namespace MMS
