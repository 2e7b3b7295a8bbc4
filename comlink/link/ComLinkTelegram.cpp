#include "ComLinkTelegram.h"

#include <algorithm>
#include <cstring>

#include "AcsiServiceTable.h"
#include "CallError.h"

using ComMessages::CMsgReader;
using ComMessages::CMsgWriter;

namespace KOR_COM::SCSM {

namespace {

void Append(CMsgWriter& w, const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        w.WriteU8(b);
}

// Writes a fixed-width text field: at most width bytes of the text, the rest zeros.
void WriteFixedText(CMsgWriter& w, const std::string& text, uint32_t width)
{
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(text.size()), width);
    for (uint32_t i = 0; i < n; ++i)
        w.WriteU8(static_cast<uint8_t>(text[i]));
    for (uint32_t i = n; i < width; ++i)
        w.WriteU8(0);
}

// Reads a fixed-width field as text up to its first zero; with
// terminated, a field without a zero is refused.
bool ReadFixedText(CMsgReader& r, uint32_t width, std::string& out, bool terminated = false)
{
    out.clear();
    bool ended = false;
    for (uint32_t i = 0; i < width; ++i) {
        uint8_t c = 0;
        if (!r.ReadU8(c))
            return false;
        if (c == 0)
            ended = true;
        if (!ended)
            out.push_back(static_cast<char>(c));
    }
    return ended || !terminated;
}

// Writes the total length (offset 16) of a finished telegram.
void PatchLength(std::vector<uint8_t>& t)
{
    const uint32_t n = static_cast<uint32_t>(t.size());
    for (int i = 0; i < 4; ++i)
        t[16 + i] = static_cast<uint8_t>(n >> (8 * i));
}


}  // namespace

void SLinkHeader::Write(CMsgWriter& w) const
{
    w.WriteU16(type);
    w.WriteU16(handle);
    w.WriteU32(timeLow);
    w.WriteU32(timeHigh);
    w.WriteU32(key);
    w.WriteU32(length);
    w.WriteU16(serviceCode);
}

bool SLinkHeader::Read(CMsgReader& r)
{
    r.ReadU16(type);
    r.ReadU16(handle);
    r.ReadU32(timeLow);
    r.ReadU32(timeHigh);
    r.ReadU32(key);
    r.ReadU32(length);
    r.ReadU16(serviceCode);
    return r.Ok();
}

void SAcsiHeader::Write(CMsgWriter& w) const
{
    link.Write(w);
    w.WriteU32(handle32);
    w.WriteI32(sessionId);
}

bool SAcsiHeader::Read(CMsgReader& r)
{
    link.Read(r);
    r.ReadU32(handle32);
    r.ReadI32(sessionId);
    return r.Ok();
}

bool DecodeLinkHeader(const uint8_t* bytes, uint32_t length, SLinkHeader& out)
{
    if (bytes == nullptr)
        return false;
    CMsgReader r(bytes, length);
    return out.Read(r);
}

// Names and telegram types come from the service layer's one table
// (AcsiServices.def).
uint16_t RequestTypeOf(uint32_t code)
{
    return code < 64 ? IEC61850::AcsiRequestTelegramType(static_cast<int32_t>(code)) : 0;
}

uint16_t AnswerTypeOf(uint32_t code)
{
    return code < 64 ? IEC61850::AcsiAnswerTelegramType(static_cast<int32_t>(code)) : 0;
}

const char* AcsiServiceName(uint32_t code)
{
    return IEC61850::AcsiGetServiceName(code < 64 ? static_cast<int32_t>(code) : 0);
}

bool BuildRequestTelegram(SAcsiHeader header, const IBodyWriter* body, std::vector<uint8_t>& out)
{
    out.clear();
    const uint16_t type = RequestTypeOf(header.link.serviceCode);
    if (type == 0)
        return false;
    header.link.type = type;
    const uint32_t bodySize = (body != nullptr && type != kTypeNoBody) ? body->GetSize() : 0;
    if (bodySize > kMaxTelegramSize - kAcsiHeaderSize)
        return false;
    header.link.length = kAcsiHeaderSize + bodySize;
    CMsgWriter w;
    header.Write(w);
    out = w.Bytes();
    out.resize(header.link.length, 0);
    if (bodySize == 0 && (body == nullptr || type == kTypeNoBody))
        return true;
    uint32_t position = kAcsiHeaderSize;
    if (body->Write(out.data(), position) != 0 || position > out.size()) {
        CallError(5163, 0, 100, "ACSI service: %s", AcsiServiceName(header.link.serviceCode));
        out.clear();
        return false;
    }
    return true;
}

void BuildAnswerTelegram(const SAcsiHeader& request, uint16_t answerType, const std::vector<uint8_t>& body,
                         std::vector<uint8_t>& out)
{
    SAcsiHeader h = request;
    h.link.type = answerType;
    CMsgWriter w;
    h.Write(w);
    Append(w, body);
    out = w.Bytes();
    PatchLength(out);
}

void BuildResultOnly(const SAcsiHeader& request, uint8_t serviceError, std::vector<uint8_t>& out)
{
    BuildAnswerTelegram(request, kTypeResultOnly, {serviceError}, out);
}

void BuildConnectRequest(uint16_t taskIdLow, uint32_t timeLow, uint32_t timeHigh, uint32_t key,
                         std::vector<uint8_t>& out)
{
    SLinkHeader h;
    h.type = kTypeConnectRequest;
    h.handle = taskIdLow;
    h.timeLow = timeLow;
    h.timeHigh = timeHigh;
    h.key = key;
    h.length = kConnectRequestSize;
    h.serviceCode = kConnectServiceValue;
    CMsgWriter w;
    h.Write(w);
    out = w.Bytes();
}

void BuildConnectReply(const SLinkHeader& request, uint16_t connectionHandle, std::vector<uint8_t>& out)
{
    SLinkHeader h = request;
    h.type = kTypeConnectReply;
    h.length = kConnectReplySize;
    CMsgWriter w;
    h.Write(w);
    w.WriteU16(connectionHandle);
    w.WriteU8(0);
    out = w.Bytes();
}

bool ParseConnectReply(const uint8_t* bytes, uint32_t length, uint32_t timeLow, uint32_t timeHigh, uint32_t key,
                       uint16_t& connectionHandle)
{
    if (bytes == nullptr || length < kConnectReplySize)
        return false;
    CMsgReader r(bytes, length);
    SLinkHeader h;
    uint16_t handle = 0;
    h.Read(r);
    r.ReadU16(handle);
    if (!r.Ok() || h.type != kTypeConnectReply || h.length != kConnectReplySize || h.key != key ||
        h.timeLow != timeLow || h.timeHigh != timeHigh || h.serviceCode != kConnectServiceValue)
        return false;
    connectionHandle = handle;
    return true;
}

void BuildLinkTelegram(SLinkHeader header, const std::vector<uint8_t>& body, std::vector<uint8_t>& out)
{
    CMsgWriter w;
    header.Write(w);
    Append(w, body);
    out = w.Bytes();
    PatchLength(out);
}

void BuildReportTelegram(uint16_t serviceCode, uint16_t optionFields, const std::vector<uint8_t>& rcbReference,
                         const std::vector<uint8_t>& body, std::vector<uint8_t>& out)
{
    SLinkHeader h;
    h.type = kTypeReport;
    h.serviceCode = serviceCode;
    CMsgWriter w;
    h.Write(w);
    w.WriteU16(optionFields);
    w.WriteU32(static_cast<uint32_t>(rcbReference.size()));
    Append(w, rcbReference);
    Append(w, body);
    out = w.Bytes();
    PatchLength(out);
}

bool ParseReportTelegram(const uint8_t* bytes, uint32_t length, SReportTelegram& out)
{
    if (bytes == nullptr || length < kMinReportSize)
        return false;
    CMsgReader r(bytes, length);
    SLinkHeader h;
    uint32_t refLength = 0;
    h.Read(r);
    r.ReadU16(out.optionFields);
    r.ReadU32(refLength);
    if (!r.Ok() || refLength > r.Remaining())
        return false;
    const size_t start = r.Position();
    out.rcbReference.assign(bytes + start, bytes + start + refLength);
    out.serviceCode = h.serviceCode;
    out.bodyOffset = static_cast<uint32_t>(start + refLength);
    return true;
}

void BuildGetFileStart(const SGetFileStart& t, std::vector<uint8_t>& out)
{
    SLinkHeader h;
    h.type = kTypeGetFileStart;
    h.timeLow = t.timeLow;
    h.timeHigh = t.timeHigh;
    h.key = kFileKey;
    h.length = kGetFileStartSize;
    h.serviceCode = kSvcGetFileStart;
    CMsgWriter w;
    h.Write(w);
    w.WriteU32(t.handle32);
    w.WriteI32(t.sessionId);
    WriteFixedText(w, t.fileName, kFileNameFieldStart);
    w.WriteU32(t.mode);
    w.WriteU32(t.callbackToken);
    w.WriteU32(t.contextToken);
    w.WriteU32(t.waitToken);
    w.WriteU32(t.sequence);
    w.WriteU32(t.result);
    w.WriteU16(t.record);
    out = w.Bytes();
}

bool ParseGetFileStart(const uint8_t* bytes, uint32_t length, SGetFileStart& out)
{
    if (bytes == nullptr || length < kGetFileStartSize)
        return false;
    CMsgReader r(bytes, length);
    SLinkHeader h;
    h.Read(r);
    out.timeLow = h.timeLow;
    out.timeHigh = h.timeHigh;
    r.ReadU32(out.handle32);
    r.ReadI32(out.sessionId);
    ReadFixedText(r, kFileNameFieldStart, out.fileName);
    r.ReadU32(out.mode);
    r.ReadU32(out.callbackToken);
    r.ReadU32(out.contextToken);
    r.ReadU32(out.waitToken);
    r.ReadU32(out.sequence);
    r.ReadU32(out.result);
    r.ReadU16(out.record);
    return r.Ok() && h.type == kTypeGetFileStart;
}

void BuildGetFileEnd(const SGetFileEnd& t, std::vector<uint8_t>& out)
{
    SLinkHeader h;
    h.type = kTypeGetFileEnd;
    h.key = kFileKey;
    h.length = kGetFileEndSize;
    h.serviceCode = kSvcGetFileEnd;
    CMsgWriter w;
    h.Write(w);
    w.WriteU32(t.handle32);
    w.WriteI32(t.sessionId);
    w.WriteU32(t.contextToken);
    w.WriteU32(t.waitToken);
    w.WriteU16(t.record);
    w.WriteU16(t.result);
    // The field keeps its terminating zero: at most 256 characters travel.
    WriteFixedText(w, t.fileName.substr(0, kFileNameFieldEnd - 1), kFileNameFieldEnd);
    out = w.Bytes();
}

bool ParseGetFileEnd(const uint8_t* bytes, uint32_t length, SGetFileEnd& out)
{
    if (bytes == nullptr || length < kGetFileEndSize)
        return false;
    CMsgReader r(bytes, length);
    SLinkHeader h;
    h.Read(r);
    r.ReadU32(out.handle32);
    r.ReadI32(out.sessionId);
    r.ReadU32(out.contextToken);
    r.ReadU32(out.waitToken);
    r.ReadU16(out.record);
    r.ReadU16(out.result);
    const bool named = ReadFixedText(r, kFileNameFieldEnd, out.fileName, true);
    return r.Ok() && named && h.type == kTypeGetFileEnd;
}

void BuildFileStartReply(uint16_t serviceCode, uint32_t result, uint32_t contextToken, std::vector<uint8_t>& out)
{
    SLinkHeader h;
    h.type = kTypeFileStartReply;
    h.key = kFileKey;
    h.serviceCode = serviceCode;
    CMsgWriter body;
    body.WriteU32(result);
    body.WriteU32(contextToken);
    BuildLinkTelegram(h, body.Bytes(), out);
}

bool ParseFileStartReply(const uint8_t* bytes, uint32_t length, uint32_t& result, uint32_t& contextToken)
{
    if (bytes == nullptr || length < kFileStartReplySize)
        return false;
    CMsgReader r(bytes + kLinkHeaderSize, length - kLinkHeaderSize);
    r.ReadU32(result);
    r.ReadU32(contextToken);
    return r.Ok();
}

void BuildFileEndReply(uint16_t serviceCode, uint32_t contextToken, uint8_t status, std::vector<uint8_t>& out)
{
    SLinkHeader h;
    h.type = kTypeFileEndReply;
    h.key = kFileKey;
    h.serviceCode = serviceCode;
    CMsgWriter body;
    body.WriteU32(contextToken);
    body.WriteU8(status);
    BuildLinkTelegram(h, body.Bytes(), out);
}

bool ParseFileEndReply(const uint8_t* bytes, uint32_t length, uint32_t& contextToken, uint8_t& status)
{
    if (bytes == nullptr || length < kFileEndReplySize)
        return false;
    CMsgReader r(bytes + kLinkHeaderSize, length - kLinkHeaderSize);
    r.ReadU32(contextToken);
    r.ReadU8(status);
    return r.Ok();
}

void BuildFileCreated(const SFileCreated& t, std::vector<uint8_t>& out)
{
    SLinkHeader h;
    h.type = kTypeFileCreated;
    h.key = kFileKey;
    h.serviceCode = t.serviceCode;
    CMsgWriter body;
    body.WriteI32(t.sessionId);
    body.WriteU32(t.callbackToken);
    body.WriteU32(t.sequence);
    body.WriteU32(t.result);
    WriteFixedText(body, t.first.substr(0, kFileNameFieldEnd - 1), kFileNameFieldEnd);
    WriteFixedText(body, t.second.substr(0, kFileNameFieldEnd - 1), static_cast<uint32_t>(std::min<size_t>(t.second.size(), kFileNameFieldEnd - 1) + 1));
    BuildLinkTelegram(h, body.Bytes(), out);
}

bool ParseFileCreated(const uint8_t* bytes, uint32_t length, SFileCreated& out)
{
    constexpr uint32_t kFirstName = 38;
    if (bytes == nullptr || length < kFirstName + kFileNameFieldEnd)
        return false;
    CMsgReader r(bytes, length);
    SLinkHeader h;
    h.Read(r);
    r.ReadI32(out.sessionId);
    r.ReadU32(out.callbackToken);
    r.ReadU32(out.sequence);
    r.ReadU32(out.result);
    if (!ReadFixedText(r, kFileNameFieldEnd, out.first, true))
        return false;
    const uint32_t rest = static_cast<uint32_t>(r.Remaining());
    // The second name must end inside the telegram.
    if (!r.Ok() || rest == 0 || std::memchr(bytes + (length - rest), 0, rest) == nullptr)
        return false;
    ReadFixedText(r, rest, out.second);
    out.serviceCode = h.serviceCode;
    // Both names are bounded alike: at most 256 characters.
    return r.Ok() && out.second.size() < kFileNameFieldEnd;
}

}  // namespace KOR_COM::SCSM
