#include "CAcsiComtradeBoard.h"

#include "CallError.h"
#include "Clink_SCSM.h"
#include "Stdio.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace MMS {

namespace P = Platform;

namespace {
constexpr std::uint32_t kCreationRunning = 2;
constexpr std::uint32_t kCreated = 1;
constexpr std::uint32_t kNoResult = 13;
} // namespace

SComtradeCalls SComtradeCalls::Module()
{
    SComtradeCalls c;
    c.directory = [](std::int32_t session, int timeoutMs) { return AcsiGetRcdServerDirectory(session, timeoutMs); };
    c.fileStart = [](std::int32_t session, std::uint16_t record, FirmwareBase::C_CallBackFunction* callback,
                     std::uint32_t sequence) {
        return AcsiGetFileStart(session, nullptr, record, 0, callback, sequence);
    };
    c.fileEnd = [](std::int32_t session, std::uint16_t record) { return AcsiGetFileEnd(session, nullptr, record, 0); };
    c.forget = [](FirmwareBase::C_CallBackFunction* callback) {
        KOR_COM::SCSM::Clink_SCSM::GetInstance().UnregisterFileCallback(callback);
    };
    return c;
}

CAcsiComtradeBoard::CAcsiComtradeBoard(SComtradeCalls calls, int timeoutMs)
    : m_calls(std::move(calls)), m_timeoutMs(timeoutMs)
{
}

CAcsiComtradeBoard::~CAcsiComtradeBoard()
{
    if (m_calls.forget) m_calls.forget(&m_creation);
}

bool CAcsiComtradeBoard::GetRecords(std::uint32_t session, std::vector<SFaultRecord>& records)
{
    records.clear();
    CRespBufferPtr<IEC61850::CGetRcdServerDirectoryResp> response =
        m_calls.directory ? m_calls.directory(static_cast<std::int32_t>(session), m_timeoutMs)
                          : CRespBufferPtr<IEC61850::CGetRcdServerDirectoryResp>();
    if (!response.Get() || response.Get()->IsNegative()) {
        CallError(2820, 0, 100, "MMS: GetRcdServerDirectory request failed.");
        P::printf("ERROR (MMS_FILETRANSFER) - GetRcdServerDirectory request failed.\n");
        return false;
    }
    auto& list = response.Get()->GetRecords();
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        const auto* r = list.Get(i);
        if (!r || r->m_Kind != 0) continue;
        // The path name is bounded by its field, terminated or not.
        std::string path(r->m_PathName, strnlen(r->m_PathName, sizeof r->m_PathName));
        const std::size_t slash = path.rfind('/');
        SFaultRecord record;
        record.name = slash == std::string::npos ? path : path.substr(slash + 1);
        record.time = r->m_Field14[0] != 0 ? r->m_Time.GetSeconds() : 0;
        records.push_back(std::move(record));
    }
    return true;
}

int CAcsiComtradeBoard::Convert(std::uint32_t session, long recordNumber, std::string& directory)
{
    if (recordNumber < 0 || recordNumber > 0xFFFF || !m_calls.fileStart) return -1;
    const std::uint32_t sequence = m_creation.Reset();
    const std::uint32_t started = m_calls.fileStart(static_cast<std::int32_t>(session),
                                                    static_cast<std::uint16_t>(recordNumber), &m_creation, sequence);
    if (started != kCreationRunning) {
        CallError(3250, 0, 100, "MMS: Function GetFileStart failed with error: 0x%X", started);
        P::printf("ERROR (MMS_FILETRANSFER) - Function GetFileStart failed with error: 0x%X\n", started);
        return -1;
    }
    std::string first;
    const std::uint32_t result = m_creation.Wait(m_timeoutMs, first);
    if (result == kNoResult) {
        CallError(5104, 0, 100, "MMS: Conversion of comtrade file failed due to internal timeout: %d ms", m_timeoutMs);
        P::printf("ERROR (MMS_FILETRANSFER) - Conversion of comtrade file failed due to internal timeout: %d ms\n",
                  m_timeoutMs);
        return -1;
    }
    if (result != kCreated || !ComtradeDirectoryOf(first, directory)) {
        CallError(3251, 0, 100, "MMS: Conversion of comtrade file failed with error: 0x%X", result);
        P::printf("ERROR (MMS_FILETRANSFER) - Conversion of comtrade file failed with error: 0x%X\n", result);
        // The main board made files it reported wrongly: release them.
        if (result == kCreated) EndConversion(session, recordNumber);
        return -1;
    }
    return 0;
}

int CAcsiComtradeBoard::EndConversion(std::uint32_t session, long recordNumber)
{
    if (recordNumber < 0 || recordNumber > 0xFFFF || !m_calls.fileEnd ||
        m_calls.fileEnd(static_cast<std::int32_t>(session), static_cast<std::uint16_t>(recordNumber)) != 1) {
        CallError(3252, 0, 100, "MMS: Function GetFileEnd failed");
        P::printf("ERROR (MMS_FILETRANSFER) - Function GetFileEnd failed\n");
        return -1;
    }
    return 0;
}

void CAcsiComtradeBoard::CCreation::CallBack(std::int32_t, std::uint32_t result, const char* firstName,
                                             const char* secondName, std::uint32_t sequence)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (sequence != m_sequence) {
        P::printf("ERROR (MMS_FILETRANSFER) - CallBackFunction received sequence %u does not match expected one %u\n",
                  sequence, m_sequence);
        return;
    }
    if (result == kCreationRunning) return;
    m_result = result;
    if (result == kCreated && firstName && secondName) {
        m_first = firstName;
        m_second = secondName;
    }
    m_given = true;
    m_done.notify_all();
}

std::uint32_t CAcsiComtradeBoard::CCreation::Reset()
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_sequence;
    m_given = false;
    m_result = kNoResult;
    m_first.clear();
    m_second.clear();
    return m_sequence;
}

std::uint32_t CAcsiComtradeBoard::CCreation::Wait(int timeoutMs, std::string& firstName)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_given; })) return kNoResult;
    firstName = m_first;
    return m_result;
}

} // namespace MMS
