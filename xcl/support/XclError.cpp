#include "XclError.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "CNode.h"
#include "CallError.h"

namespace Orvanta::Korvelan::Scl {

namespace {
TXclErrorCallback g_errorCallback = nullptr;
TXclErrorLineHook g_lineHook = nullptr;
TXclIntegrityHook g_integrityHook = nullptr;
TXclAllocHook g_allocHook = nullptr;
TXclFreeHook g_freeHook = nullptr;
std::uint8_t g_currentConsumer = XCL_CONSUMER_DCLLIB_ALIEN;
std::uint8_t g_currentPool = XCL_POOL_COMMON;
}  // namespace

void GetResultText(std::string& result, std::uint32_t code)
{
    switch (code) {
    case 0: result = "No error, OK."; break;
    case 1: result = "Action terminated with error. Data was not changed."; break;
    case 2: result = "Action terminated with error. Data was changed."; break;
    case 3: result = "No error, end of data reached."; break;
    default: result = "Unknown error."; break;
    }
}

void SetErrorCallback(TXclErrorCallback callback) { g_errorCallback = callback; }
TXclErrorCallback GetErrorCallback() { return g_errorCallback; }
void SetErrorLineHook(TXclErrorLineHook hook) { g_lineHook = hook; }
void SetIntegrityHook(TXclIntegrityHook hook) { g_integrityHook = hook; }

void XclReportError(const std::string& message, const char* place, std::uint32_t code, const CNode* location,
                    std::int64_t additionalData, std::uint32_t passThrough)
{
    const std::string placeText = place ? place : "";
    if (g_errorCallback) {
        g_errorCallback(message, placeText, code, location, additionalData, passThrough);
    }
    if (!g_lineHook) {
        return;
    }
    if (code != 0) {
        g_lineHook("Error: " + message);
        std::string text;
        GetResultText(text, code);
        g_lineHook("   Error code: " + text);
    } else {
        g_lineHook(message);
    }
    if (!placeText.empty()) {
        g_lineHook("   Error place: " + placeText);
    }
    if (location) {
        g_lineHook("   Location: ");
        const CDocument* doc = location->GetDocument();
        const CNode* root = doc ? location->GetRootElement() : nullptr;
        std::string path = root ? location->GetPathText(root) : std::string();
        if (!path.empty()) {
            g_lineHook("      [[" + path + "]]");
        }
    }
    if (additionalData != 0) {
        g_lineHook("   Add. data: " + std::to_string(additionalData));
    }
}

void XclReportIntegrityError(const std::string& message, const char* place, std::uint32_t code,
                             std::int64_t additionalData)
{
    XclReportError(message, place, code, nullptr, additionalData, 1);
    if (g_integrityHook) {
        g_integrityHook(message, place ? place : "", additionalData);
    } else {
        // Damaged stored data is never only a library matter: it goes to the
        // program's error report as well.
        CallError(0, 0, 100, "%s (%s, data %lld)", message.c_str(), place ? place : "",
                  static_cast<long long>(additionalData));
    }
}

tXclResult CombineXclResults(tXclResult first, tXclResult second)
{
    if (first != 2 && second == 2) {
        return 2;
    }
    if (first != 2 && first != 1 && second == 1) {
        return 1;
    }
    return first;
}

std::uint32_t GetXclToolVersion() { return 10100; }

void XclSetCurrentConsumer(std::uint8_t consumerId) { g_currentConsumer = consumerId; }
std::uint8_t XclGetCurrentConsumer() { return g_currentConsumer; }
void XclSetCurrentPool(std::uint8_t poolId) { g_currentPool = poolId; }
std::uint8_t XclGetCurrentPool() { return g_currentPool; }

void SetXclAllocHooks(TXclAllocHook alloc, TXclFreeHook release)
{
    g_allocHook = alloc;
    g_freeHook = release;
}

void* XclAlloc(std::size_t size, std::uint8_t consumerId, std::uint8_t poolId)
{
    if (g_allocHook) {
        return g_allocHook(size, consumerId, poolId);
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* XclAllocDefault(std::size_t size) { return XclAlloc(size, g_currentConsumer, XCL_POOL_COMMON); }
void* XclAllocCurrent(std::size_t size) { return XclAlloc(size, g_currentConsumer, g_currentPool); }

void XclFree(void* p)
{
    if (!p) {
        return;
    }
    if (g_freeHook) {
        g_freeHook(p);
        return;
    }
    std::free(p);
}

char* XclStrDup(const char* text, std::size_t length, std::uint8_t consumerId, std::uint8_t poolId)
{
    char* copy = static_cast<char*>(XclAlloc(length + 1, consumerId, poolId));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

CXclConsumerScope::CXclConsumerScope(std::uint8_t consumerId) : m_previous(g_currentConsumer)
{
    g_currentConsumer = consumerId;
}

CXclConsumerScope::~CXclConsumerScope() { g_currentConsumer = m_previous; }

}  // namespace Orvanta::Korvelan::Scl
