#include "XclError.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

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
thread_local CXclReportLimiter* t_limiter = nullptr;

// Steps of a location's path that a report shows: a deeper location shows its
// last steps only, so that a report costs the same at any depth.
constexpr int kShownPathSteps = 12;

std::string LocationPath(const CNode* location)
{
    const CNode* n = location;
    int levels = 0;
    while (n && !n->IsKindOf(XCL_CLASS_DOCUMENT) && levels <= kShownPathSteps) {
        n = n->GetParent();
        ++levels;
    }
    if (!n) {
        return std::string();  // in no document
    }
    if (n->IsKindOf(XCL_CLASS_DOCUMENT)) {
        const CNode* root = location->GetRootElement();
        return root ? location->GetPathText(root) : std::string();
    }
    std::vector<std::string> steps;
    n = location;
    for (int i = 0; i < kShownPathSteps && n; ++i, n = n->GetParent()) {
        steps.push_back(n->GetPathStepText());
    }
    std::string text = "...";
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        text += '/';
        text += *it;
    }
    return text;
}
}  // namespace

struct CXclReportLimiter::tKind {
    struct tEntry {
        std::string message;
        std::string place;
        std::uint32_t code;
        unsigned given;
        unsigned held;
    };
    std::vector<tEntry> entries;
    std::unordered_map<std::string, std::size_t> index;
};

CXclReportLimiter::CXclReportLimiter()
{
    if (!t_limiter) {
        t_limiter = this;
        m_bActive = true;
    }
}

CXclReportLimiter::~CXclReportLimiter()
{
    if (!m_bActive) {
        return;
    }
    t_limiter = nullptr;
    if (!m_pKinds) {
        return;
    }
    for (const tKind::tEntry& e : m_pKinds->entries) {
        if (e.held != 0) {
            XclReportError(e.message + " (" + std::to_string(e.held) + " more reports of this kind not shown)",
                           e.place.c_str(), e.code);
        }
    }
    delete m_pKinds;
}

bool CXclReportLimiter::Admit(const std::string& message, const char* place, std::uint32_t code)
{
    if (!m_pKinds) {
        m_pKinds = new tKind;
    }
    const std::size_t quote = message.find('\'');
    std::string key = place ? place : "";
    key += '\n';
    key.append(message, 0, quote == std::string::npos ? message.size() : quote);
    auto [it, inserted] = m_pKinds->index.emplace(std::move(key), m_pKinds->entries.size());
    if (inserted) {
        m_pKinds->entries.push_back({message, place ? place : "", code, 1, 0});
        return true;
    }
    tKind::tEntry& e = m_pKinds->entries[it->second];
    if (e.given < kMaxRepeatedReports) {
        ++e.given;
        return true;
    }
    ++e.held;
    return false;
}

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
    if (t_limiter && !t_limiter->Admit(message, place, code)) {
        return;
    }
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
        const std::string path = LocationPath(location);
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
