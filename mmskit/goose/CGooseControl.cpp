#include "CGooseControl.h"

#include "CBerWriter.h"
#include "DataTags.h"
#include "GooseDecoder.h"
#include "MmsDataCodec.h"

#include <cstring>

namespace MmsKit {

CGooseControl::CGooseControl(std::string gocbRefIn, std::string datSetIn, std::string goIdIn, std::size_t entryCount)
    : gocbRef(std::move(gocbRefIn)), datSet(std::move(datSetIn)), goId(std::move(goIdIn)), m_entries(entryCount)
{
}

int CGooseControl::BindEntry(std::size_t index, RtSpan type, std::uint8_t* data, std::size_t dataSize)
{
    if (index >= m_entries.size() || type.empty() || data == nullptr ||
        ElementDataSize(type, 0) < 0 || dataSize < static_cast<std::size_t>(ElementDataSize(type, 0))) {
        return -1;
    }
    m_entries[index] = SGooseEntry{type, data, dataSize, false};
    return 0;
}

BerStatus CGooseControl::DecodeEntry(std::size_t index, std::span<const std::uint8_t> frame,
                                     const SGooseFrameInfo& info)
{
    if (index >= m_entries.size() || m_entries[index].data == nullptr) {
        return BerStatus::BadValue;
    }
    SGooseEntry& e = m_entries[index];
    const BerStatus st = DecodeGooseEntry(frame, info, index, e.type, e.data, e.dataSize);
    if (st == BerStatus::Ok) {
        e.hasValue = true;
    }
    return st;
}

namespace {

// The data part: test, confRev, ndsCom, numDatSetEntries and allData.
BerStatus WriteDataPart(const CGooseControl& c, CBerWriter& w)
{
    w.WriteBoolean(Goose::kTest, c.test);
    w.WriteUnsigned(Goose::kConfRev, c.confRev);
    w.WriteBoolean(Goose::kNdsCom, c.ndsCom);
    w.WriteUnsigned(Goose::kNumDatSetEntries, c.EntryCount());
    const std::size_t mark = w.Begin(Goose::kAllData);
    for (std::size_t i = 0; i < c.EntryCount(); ++i) {
        const SGooseEntry& e = c.Entry(i);
        if (e.data == nullptr) {
            return BerStatus::BadValue;
        }
        const BerStatus st = EncodeData(e.type, 0, e.data, e.dataSize, w);
        if (st != BerStatus::Ok) {
            return st;
        }
    }
    return w.End(mark);
}

// Header fields of the goosePdu in front of the data part.
void WriteHeaderFields(const CGooseControl& c, CBerWriter& w)
{
    w.WriteString(Goose::kGocbRef, c.gocbRef);
    w.WriteUnsigned(Goose::kTimeAllowedToLive, c.timeAllowedToLive);
    w.WriteString(Goose::kDatSet, c.datSet);
    if (!c.goId.empty()) {
        w.WriteString(Goose::kGoId, c.goId);
    }
    w.WriteUtcTime(Goose::kT, c.t);
    w.WriteUnsigned(Goose::kStNum, c.stNum);
    w.WriteUnsigned(Goose::kSqNum, c.sqNum);
}

void PutU16(std::uint8_t* p, std::size_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

}  // namespace

int CGooseControl::ReencodeHeader(std::span<std::uint8_t> buffer, SGooseFrameSpan& frame)
{
    if (m_dataLength == 0 || buffer.size() != m_bufferSize) {
        return -1;
    }
    CBerWriter fieldsCounter;
    WriteHeaderFields(*this, fieldsCounter);
    const std::size_t pduContent = fieldsCounter.Size() + m_dataLength;
    const std::size_t pduTlv = CBerWriter::TagSize(Goose::kGoosePdu) + CBerWriter::LengthSize(pduContent) + pduContent;
    const std::size_t frameLength = Goose::kMacsSize + Goose::kHeaderSize + pduTlv;
    if (frameLength > Goose::kMaxFrame || frameLength - m_dataLength > m_dataPos) {
        return -1;
    }
    const std::size_t start = m_dataPos + m_dataLength - frameLength;
    std::uint8_t* h = buffer.data() + start + Goose::kMacsSize;
    PutU16(h, Goose::kVlanTpid);
    PutU16(h + 2, vlanTci);
    PutU16(h + 4, Goose::kEtherType);
    PutU16(h + 6, appId);
    PutU16(h + 8, Goose::kLengthFieldBase + pduTlv);
    PutU16(h + 10, 0);  // reserved 1
    PutU16(h + 12, 0);  // reserved 2
    const std::size_t pduStart = start + Goose::kMacsSize + Goose::kHeaderSize;
    CBerWriter w(buffer.subspan(pduStart, m_dataPos - pduStart));
    w.WriteTag(Goose::kGoosePdu);
    w.WriteLength(pduContent);
    WriteHeaderFields(*this, w);
    if (!w.Ok() || w.Size() != m_dataPos - pduStart) {
        return -1;
    }
    frame.frameStart = start;
    frame.frameLength = frameLength;
    frame.pduLength = frameLength - Goose::kMacsSize;
    return 0;
}

int CGooseControl::Encode(std::span<std::uint8_t> buffer, SGooseFrameSpan& frame)
{
    CBerWriter counter;
    if (WriteDataPart(*this, counter) != BerStatus::Ok || !counter.Ok()) {
        return -1;
    }
    const std::size_t dataLength = counter.Size();
    if (dataLength >= buffer.size()) {
        return -1;
    }
    const std::size_t dataPos = buffer.size() - dataLength;
    CBerWriter w(buffer.subspan(dataPos));
    if (WriteDataPart(*this, w) != BerStatus::Ok || !w.Ok() || w.Size() != dataLength) {
        return -1;
    }
    m_dataPos = dataPos;
    m_dataLength = dataLength;
    m_bufferSize = buffer.size();
    if (ReencodeHeader(buffer, frame) != 0) {
        m_dataLength = 0;  // nothing valid to repeat
        return -1;
    }
    return 0;
}

void CGooseControl::WriteMacs(std::span<std::uint8_t> buffer, const SGooseFrameSpan& frame,
                              const std::uint8_t (&destination)[6], const std::uint8_t (&source)[6])
{
    if (frame.frameStart + Goose::kMacsSize > buffer.size()) {
        return;
    }
    std::memcpy(buffer.data() + frame.frameStart, destination, 6);
    std::memcpy(buffer.data() + frame.frameStart + 6, source, 6);
}

std::span<const std::uint8_t> PadGooseFrame(std::span<const std::uint8_t> frame,
                                            std::span<std::uint8_t, Goose::kMinFrame> pad)
{
    if (frame.size() >= Goose::kMinFrame) {
        return frame;
    }
    std::memset(pad.data(), 0, pad.size());
    if (!frame.empty()) {
        std::memcpy(pad.data(), frame.data(), frame.size());
    }
    return pad;
}

}  // namespace MmsKit
