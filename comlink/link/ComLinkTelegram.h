#pragma once
// ComLink telegrams: framing of everything that travels on the TCP
// connection between the module and the main board's ACSI server.
//
// Every integer is copied least significant byte first. Fields are written
// and read one by one; the readers check every field against the received
// length (ComMessages::CMsgReader) and refuse a telegram that is too short.
//
//   link header (22)   0 u16 type, 2 u16 connection handle, 4 u32+u32 time
//                      stamp (low half first), 12 u32 key, 16 u32 total
//                      length, 20 u16 service code
//   ACSI header (30)   link header, 22 u32 handle again, 26 i32 session id
#include <cstdint>
#include <string>
#include <vector>

#include "CMsgReader.h"
#include "CMsgWriter.h"

namespace KOR_COM::SCSM {

// Telegram types.
enum ETelegramType : uint16_t {
    kTypeSetUrcb = 6,
    kTypeSelectSg = 11,
    kTypeObjRef = 112,
    kTypeControl = 128,
    kTypeObjRefFc = 144,
    kTypeSetGocb = 208,
    kTypeGetView = 224,
    kTypeSetView = 240,
    kTypeSetValues = 241,
    kTypeGetFileStart = 242,
    kTypeGetFileEnd = 243,
    kTypeResultOnly = 257,
    kTypeConnectRequest = 258,
    kTypeReport = 260,
    kTypeCmdTerm = 261,
    kTypeNoBody = 262,
    kTypeFaultLogClear = 263,
    kTypeConnectReply = 514,
    kTypeAnsDataSetValues = 516,
    kTypeAnsSgValues = 524,
    kTypeAnsSgcbValues = 525,
    kTypeAnsQueryLog = 528,
    kTypeAnsLogStatus = 530,
    kTypeAnsControl = 531,
    kTypeAnsPlain = 532,
    kTypeAnsDataDefinition = 533,
    kTypeAnsGocbValues = 536,
    kTypeFileCreated = 538,
    kTypeFileStartReply = 539,
    kTypeFileEndReply = 540,
};

constexpr uint32_t kLinkHeaderSize = 22;
constexpr uint32_t kAcsiHeaderSize = 30;
constexpr uint32_t kConnectRequestSize = 22;
constexpr uint32_t kConnectReplySize = 25;
constexpr uint32_t kResultOnlySize = 31;
constexpr uint32_t kReportHeaderSize = 24;
constexpr uint32_t kMinReportSize = 47;  // 46 bytes or less carry no report
constexpr uint32_t kGetFileStartSize = 120;
constexpr uint32_t kGetFileEndSize = 299;
constexpr uint32_t kFileStartReplySize = 30;
constexpr uint32_t kFileEndReplySize = 27;
constexpr uint32_t kFileNameFieldStart = 64;   // GetFileStart name field
constexpr uint32_t kFileNameFieldEnd = 257;    // GetFileEnd and creation-result name fields
constexpr uint32_t kFileKey = 255;
constexpr uint16_t kConnectServiceValue = 2;
// The connect key the module and the main board agree on.
constexpr uint32_t kConnectKey = 0x434C4E4Bu;
// Largest telegram either end accepts; a longer announced length means the
// stream is out of step.
constexpr uint32_t kMaxTelegramSize = 1u << 20;
// Highest service code a telegram may carry (codes 1 to 63 are valid).
constexpr uint16_t kServiceCodeLimit = 64;

enum EServiceCode : uint16_t {
    kSvcGetFileStart = 4,
    kSvcGetFileEnd = 22,
    kSvcGetRcdServerDirectory = 55,
};

// What a request or response body object offers the telegram code: its
// size and its bytes written at a position of a buffer that holds at least
// position + GetSize bytes. Write answers 0, or -1 when the body could not
// be written.
class IBodyWriter {
public:
    virtual ~IBodyWriter() = default;
    virtual uint32_t GetSize() const = 0;
    virtual int Write(uint8_t* buffer, uint32_t& position) const = 0;
};

// A body that reads itself from a received telegram: at most length bytes
// from buffer + position; answers 0, or -1 when the bytes are too few or
// malformed. The position advances past what was read.
class IBodyReader {
public:
    virtual ~IBodyReader() = default;
    virtual int Read(const uint8_t* buffer, uint32_t length, uint32_t& position) = 0;
    // The link ended the call without a readable answer: the response
    // takes the service error and the negative flag 1.
    virtual void SetFailure(int32_t serviceError) { (void)serviceError; }
};

struct SLinkHeader {
    uint16_t type = 0;
    uint16_t handle = 0;
    uint32_t timeLow = 0;
    uint32_t timeHigh = 0;
    uint32_t key = 0;
    uint32_t length = kLinkHeaderSize;
    uint16_t serviceCode = 0;

    void Write(ComMessages::CMsgWriter& w) const;
    bool Read(ComMessages::CMsgReader& r);
};

struct SAcsiHeader {
    SLinkHeader link;
    uint32_t handle32 = 0;
    int32_t sessionId = 0;

    SAcsiHeader() { link.length = kAcsiHeaderSize; }
    void Write(ComMessages::CMsgWriter& w) const;
    bool Read(ComMessages::CMsgReader& r);
};

// Decodes a link header from the first 22 bytes; false when fewer are given.
bool DecodeLinkHeader(const uint8_t* bytes, uint32_t length, SLinkHeader& out);

// Request telegram type of a service code; 0 for a code without one
// (262 for GETRCDSERVERDIRECTORY, which has no body).
uint16_t RequestTypeOf(uint32_t serviceCode);
// Answer telegram type the main board uses for a service code; 0 for none.
uint16_t AnswerTypeOf(uint32_t serviceCode);
// Name of a service code for reports ("SERVICE UNKNOWN" outside 0..63).
const char* AcsiServiceName(uint32_t serviceCode);

// Builds an ACSI request telegram: the header (its type and length are set
// here) and the body that body writes (none when null). False, with out
// empty, when the code has no request type or the body could not be
// written: a half-written request is never sent.
bool BuildRequestTelegram(SAcsiHeader header, const IBodyWriter* body, std::vector<uint8_t>& out);

// An answer telegram: the request's header with the answer type, then the
// body (main-board side).
void BuildAnswerTelegram(const SAcsiHeader& request, uint16_t answerType, const std::vector<uint8_t>& body,
                         std::vector<uint8_t>& out);
// The 31-byte result-only answer to a request header.
void BuildResultOnly(const SAcsiHeader& request, uint8_t serviceError, std::vector<uint8_t>& out);

// The 22-byte connect request.
void BuildConnectRequest(uint16_t taskIdLow, uint32_t timeLow, uint32_t timeHigh, uint32_t key,
                         std::vector<uint8_t>& out);
// The 25-byte connect reply to a request header.
void BuildConnectReply(const SLinkHeader& request, uint16_t connectionHandle, std::vector<uint8_t>& out);
// Checks a connect reply against the request's fields; answers the handle
// the main board gives the connection.
bool ParseConnectReply(const uint8_t* bytes, uint32_t length, uint32_t timeLow, uint32_t timeHigh, uint32_t key,
                       uint16_t& connectionHandle);

// Command termination: the link header then the body bytes.
void BuildLinkTelegram(SLinkHeader header, const std::vector<uint8_t>& body, std::vector<uint8_t>& out);

// Internal report telegram (type 260): option fields, the control block
// reference in its buffer form (32-bit length, bytes), then the body.
struct SReportTelegram {
    uint16_t serviceCode = 0;
    uint16_t optionFields = 0;
    std::vector<uint8_t> rcbReference;  // the compressed path bytes
    uint32_t bodyOffset = 0;            // where the report body starts
};
void BuildReportTelegram(uint16_t serviceCode, uint16_t optionFields, const std::vector<uint8_t>& rcbReference,
                         const std::vector<uint8_t>& body, std::vector<uint8_t>& out);
// False for a report that carries none (46 bytes or less) or whose
// reference runs past the end.
bool ParseReportTelegram(const uint8_t* bytes, uint32_t length, SReportTelegram& out);

// File-transfer telegrams.
struct SGetFileStart {
    uint32_t timeLow = 0, timeHigh = 0;
    uint32_t handle32 = 0;
    int32_t sessionId = -1;
    std::string fileName;  // at most 64 characters travel
    uint32_t mode = 0;
    uint32_t callbackToken = 0;
    uint32_t contextToken = 0;
    uint32_t waitToken = 0;
    uint32_t sequence = 0;
    uint32_t result = 0;
    uint16_t record = 0;
};
struct SGetFileEnd {
    uint32_t handle32 = 0;
    int32_t sessionId = 0;
    uint32_t contextToken = 0;
    uint32_t waitToken = 0;
    uint16_t record = 0;
    uint16_t result = 0;
    std::string fileName;  // at most 256 characters travel (zero-terminated field)
};
struct SFileCreated {
    uint16_t serviceCode = 0;
    int32_t sessionId = 0;
    uint32_t callbackToken = 0;
    uint32_t sequence = 0;
    uint32_t result = 0;
    std::string first, second;
};
void BuildGetFileStart(const SGetFileStart& t, std::vector<uint8_t>& out);
bool ParseGetFileStart(const uint8_t* bytes, uint32_t length, SGetFileStart& out);
void BuildGetFileEnd(const SGetFileEnd& t, std::vector<uint8_t>& out);
bool ParseGetFileEnd(const uint8_t* bytes, uint32_t length, SGetFileEnd& out);
// Replies: 539 {result, context token}, 540 {context token, status byte}.
void BuildFileStartReply(uint16_t serviceCode, uint32_t result, uint32_t contextToken, std::vector<uint8_t>& out);
bool ParseFileStartReply(const uint8_t* bytes, uint32_t length, uint32_t& result, uint32_t& contextToken);
void BuildFileEndReply(uint16_t serviceCode, uint32_t contextToken, uint8_t status, std::vector<uint8_t>& out);
bool ParseFileEndReply(const uint8_t* bytes, uint32_t length, uint32_t& contextToken, uint8_t& status);
void BuildFileCreated(const SFileCreated& t, std::vector<uint8_t>& out);
// The first name is a 257-byte zero-terminated field, the second runs to
// the end of the telegram; both are cut at their first zero.
bool ParseFileCreated(const uint8_t* bytes, uint32_t length, SFileCreated& out);

}  // namespace KOR_COM::SCSM
