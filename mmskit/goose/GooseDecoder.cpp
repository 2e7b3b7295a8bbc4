#include "GooseDecoder.h"

#include "CBerReader.h"
#include "MmsDataCodec.h"

#include <cstring>

namespace MmsKit {

namespace {

std::uint16_t U16(std::span<const std::uint8_t> f, std::size_t at)
{
    return static_cast<std::uint16_t>((f[at] << 8) | f[at + 1]);
}

int Fail(SGooseFrameInfo& info, const char* why)
{
    info.error = why;
    return -1;
}

// GOOSE counters are INTEGER on the wire but unsigned 32-bit in meaning;
// some publishers send values above 2^31 in four octets without the sign
// octet, so four octets are taken as unsigned.
bool ReadU32(CBerReader& r, SBerTag tag, std::uint32_t& value)
{
    SBerElement e;
    if (r.Read(tag, e) != BerStatus::Ok || e.content.empty() || e.content.size() > 5) {
        return false;
    }
    if (e.content.size() == 5 && e.content[0] != 0) {
        return false;
    }
    std::uint64_t v = 0;
    for (std::uint8_t b : e.content) {
        v = (v << 8) | b;
    }
    if (e.content.size() < 4 && (e.content[0] & 0x80) != 0) {
        return false;  // negative
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

bool ReadText(CBerReader& r, SBerTag tag, std::string_view& text)
{
    return r.ReadVisibleString(tag, text) == BerStatus::Ok;
}

}  // namespace

int DecodeGooseHeader(std::span<const std::uint8_t> frame, SGooseFrameInfo& info)
{
    info.error = nullptr;
    if (frame.size() < Goose::kMacsSize + 2 + 8) {
        return Fail(info, "frame too short");
    }
    std::memcpy(info.destination, frame.data(), 6);
    std::memcpy(info.source, frame.data() + 6, 6);
    std::size_t at = Goose::kMacsSize;
    info.hasVlan = U16(frame, at) == Goose::kVlanTpid;
    info.vlanTci = 0;
    if (info.hasVlan) {
        info.vlanTci = U16(frame, at + 2);
        at += 4;
        if (frame.size() < at + 2 + 8) {
            return Fail(info, "frame too short");
        }
    }
    info.etherType = U16(frame, at);
    if (info.etherType != Goose::kEtherType) {
        return Fail(info, "not a GOOSE EtherType");
    }
    at += 2;
    info.appId = U16(frame, at);
    info.length = U16(frame, at + 2);
    // The length counts from the APPID; padding may follow it.
    if (info.length < Goose::kLengthFieldBase || info.length > frame.size() - at) {
        return Fail(info, "length field does not fit the frame");
    }
    return 0;
}

int DecodeGooseFrame(std::span<const std::uint8_t> frame, SGooseFrameInfo& info)
{
    if (DecodeGooseHeader(frame, info) != 0) {
        return -1;
    }
    const std::size_t apduStart = Goose::kMacsSize + (info.hasVlan ? 4 : 0) + 2;
    const std::size_t pduStart = apduStart + Goose::kLengthFieldBase;
    const std::size_t pduEnd = apduStart + info.length;
    CBerReader pduReader(frame.subspan(pduStart, pduEnd - pduStart));
    SBerElement pdu;
    if (pduReader.Read(Goose::kGoosePdu, pdu) != BerStatus::Ok) {
        return Fail(info, "no goosePdu");
    }
    CBerReader r;
    if (pduReader.Enter(pdu, r) != BerStatus::Ok) {
        return Fail(info, "goosePdu not constructed");
    }

    info.hasGoId = false;
    info.goId = {};
    info.test = false;
    info.ndsCom = false;
    info.entries.clear();
    if (!ReadText(r, Goose::kGocbRef, info.gocbRef)) return Fail(info, "bad gocbRef");
    if (!ReadU32(r, Goose::kTimeAllowedToLive, info.timeAllowedToLive)) return Fail(info, "bad timeAllowedToLive");
    if (!ReadText(r, Goose::kDatSet, info.datSet)) return Fail(info, "bad datSet");
    if (r.NextIs(Goose::kGoId)) {
        if (!ReadText(r, Goose::kGoId, info.goId)) return Fail(info, "bad goID");
        info.hasGoId = true;
    }
    SBerElement e;
    if (r.Read(Goose::kT, e) != BerStatus::Ok || DecodeUtcTime(e.content, info.t) != BerStatus::Ok) {
        return Fail(info, "bad t");
    }
    if (!ReadU32(r, Goose::kStNum, info.stNum)) return Fail(info, "bad stNum");
    if (!ReadU32(r, Goose::kSqNum, info.sqNum)) return Fail(info, "bad sqNum");
    if (r.NextIs(Goose::kTest) && r.ReadBoolean(Goose::kTest, info.test) != BerStatus::Ok) {
        return Fail(info, "bad test");
    }
    if (!ReadU32(r, Goose::kConfRev, info.confRev)) return Fail(info, "bad confRev");
    if (r.NextIs(Goose::kNdsCom) && r.ReadBoolean(Goose::kNdsCom, info.ndsCom) != BerStatus::Ok) {
        return Fail(info, "bad ndsCom");
    }
    if (!ReadU32(r, Goose::kNumDatSetEntries, info.numDatSetEntries)) return Fail(info, "bad numDatSetEntries");
    if (info.numDatSetEntries > kMaxGooseEntries) return Fail(info, "too many data-set entries");
    SBerElement all;
    if (r.Read(Goose::kAllData, all) != BerStatus::Ok) return Fail(info, "bad allData");
    CBerReader entries;
    if (r.Enter(all, entries) != BerStatus::Ok) return Fail(info, "bad allData");
    // Each entry takes at least two bytes: check the count before reserving.
    if (entries.CheckCount(info.numDatSetEntries) != BerStatus::Ok) {
        return Fail(info, "numDatSetEntries beyond allData");
    }
    info.entries.reserve(info.numDatSetEntries);
    const std::size_t allBase = static_cast<std::size_t>(all.content.data() - frame.data());
    while (!entries.AtEnd()) {
        SBerElement entry;
        if (entries.Read(entry) != BerStatus::Ok) return Fail(info, "bad data-set entry");
        if (info.entries.size() >= info.numDatSetEntries) return Fail(info, "more entries than numDatSetEntries");
        info.entries.push_back(SGooseEntryPos{allBase + entry.offset, entry.size});
    }
    if (info.entries.size() != info.numDatSetEntries) return Fail(info, "fewer entries than numDatSetEntries");
    if (r.NextIs(Goose::kSecurity)) {
        (void)r.Skip();
    }
    if (!r.AtEnd()) return Fail(info, "unexpected element after allData");
    return 0;
}

BerStatus DecodeGooseEntry(std::span<const std::uint8_t> frame, const SGooseFrameInfo& info, std::size_t index,
                           RtSpan type, std::uint8_t* data, std::size_t dataSize)
{
    if (index >= info.entries.size()) {
        return BerStatus::BadValue;
    }
    const SGooseEntryPos& pos = info.entries[index];
    if (pos.offset > frame.size() || pos.length > frame.size() - pos.offset) {
        return BerStatus::Truncated;
    }
    CBerReader r(frame.subspan(pos.offset, pos.length));
    const BerStatus st = DecodeData(type, 0, r, data, dataSize);
    return st == BerStatus::Ok && !r.AtEnd() ? BerStatus::BadValue : st;
}

}  // namespace MmsKit
