// Result codes, error sink, allocation entry points and version of the XML
// document library.
//
// Every operation of the library that can fail returns one of the result codes
// below and reports the failure through XclReportError. The sink hands each
// report to an optional structured hook and writes it as text lines to an
// optional line hook; without hooks a report has no effect.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvanta::Korvelan::Scl {

class CNode;

using tXclResult = std::uint32_t;
constexpr tXclResult XCL_OK = 0;             // "No error, OK."
constexpr tXclResult XCL_ERR_UNCHANGED = 1;  // error, data not changed
constexpr tXclResult XCL_ERR_CHANGED = 2;    // error, data changed
constexpr tXclResult XCL_END_OF_DATA = 3;    // "No error, end of data reached."

// Structured hook: message, place, result code, location, additional data,
// pass-through word.
using TXclErrorCallback = void (*)(const std::string& message, const std::string& place,
                                   std::uint32_t code, const CNode* location,
                                   std::int64_t additionalData, std::uint32_t passThrough);
// Line hook: one text line per call.
using TXclErrorLineHook = void (*)(const std::string& line);

void XclReportError(const std::string& message, const char* place, std::uint32_t code,
                    const CNode* location = nullptr, std::int64_t additionalData = 0,
                    std::uint32_t passThrough = 1);
void GetResultText(std::string& result, std::uint32_t code);
void SetErrorCallback(TXclErrorCallback callback);
TXclErrorCallback GetErrorCallback();
void SetErrorLineHook(TXclErrorLineHook hook);

// Integrity hook: called, in addition to the sink, for reports that mean stored
// data is damaged (a Dcl file whose checksum or error field is wrong). The
// program points it at its process-wide error report.
using TXclIntegrityHook = void (*)(const std::string& message, const std::string& place,
                                   std::int64_t additionalData);
void SetIntegrityHook(TXclIntegrityHook hook);
void XclReportIntegrityError(const std::string& message, const char* place, std::uint32_t code,
                             std::int64_t additionalData = 0);

// Bounds repeated reports while a whole-document operation runs in the
// calling thread: a report whose place and message (up to its first quote)
// were already given kMaxRepeatedReports times is held back and counted; when
// the outermost limiter ends, each held-back kind is reported once more with
// its count. Inner limiters of the same thread have no effect.
class CXclReportLimiter {
public:
    static constexpr unsigned kMaxRepeatedReports = 10;
    CXclReportLimiter();
    ~CXclReportLimiter();
    CXclReportLimiter(const CXclReportLimiter&) = delete;
    CXclReportLimiter& operator=(const CXclReportLimiter&) = delete;
    // True when the report is to be given; false when it is held back.
    bool Admit(const std::string& message, const char* place, std::uint32_t code);

private:
    struct tKind;
    tKind* m_pKinds = nullptr;
    bool m_bActive = false;
};

// Merges two results: 2 wins over 1, and 1 over 0 and 3.
tXclResult CombineXclResults(tXclResult first, tXclResult second);

// Library version V01.01.00, a tSclVersion value.
std::uint32_t GetXclToolVersion();

// Memory consumers and pools of the library.
constexpr std::uint8_t XCL_CONSUMER_DCLLIB = 101;
constexpr std::uint8_t XCL_CONSUMER_DCLLIB_STRING = 102;
constexpr std::uint8_t XCL_CONSUMER_DCLLIB_TREE = 103;
constexpr std::uint8_t XCL_CONSUMER_DCLLIB_ALIEN = 104;
constexpr std::uint8_t XCL_POOL_COMMON = 1;
constexpr std::uint8_t XCL_POOL_NODELETE = 2;

// Process-wide allocation state: the current consumer (104 at start) and the
// pool used for nodes and their values (1 at start).
void XclSetCurrentConsumer(std::uint8_t consumerId);
std::uint8_t XclGetCurrentConsumer();
void XclSetCurrentPool(std::uint8_t poolId);
std::uint8_t XclGetCurrentPool();

// Allocation hook: the program routes the library's allocations to its memory
// manager. Without a hook the C heap is used.
using TXclAllocHook = void* (*)(std::size_t size, std::uint8_t consumerId, std::uint8_t poolId);
using TXclFreeHook = void (*)(void* p);
void SetXclAllocHooks(TXclAllocHook alloc, TXclFreeHook release);

// Pool 1 under the current consumer; null when memory is exhausted.
void* XclAllocDefault(std::size_t size);
// Current consumer and current pool; null when memory is exhausted.
void* XclAllocCurrent(std::size_t size);
// Explicit consumer and pool.
void* XclAlloc(std::size_t size, std::uint8_t consumerId, std::uint8_t poolId);
void XclFree(void* p);

// Copies a zero-terminated text into memory of the given consumer and pool;
// null on exhaustion (not reported here).
char* XclStrDup(const char* text, std::size_t length, std::uint8_t consumerId, std::uint8_t poolId);

// Scoped setting of the library's consumer for whole-document operations.
class CXclConsumerScope {
public:
    explicit CXclConsumerScope(std::uint8_t consumerId);
    ~CXclConsumerScope();
    CXclConsumerScope(const CXclConsumerScope&) = delete;
    CXclConsumerScope& operator=(const CXclConsumerScope&) = delete;
private:
    std::uint8_t m_previous;
};

}  // namespace Orvanta::Korvelan::Scl
