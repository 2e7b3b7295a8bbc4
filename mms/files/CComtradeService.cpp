#include "CComtradeService.h"

#include "CallError.h"
#include "Slots.h"
#include "Stdio.h"

#include <utility>

namespace MMS {

CComtradeService::CComtradeService(int resultPipe, SComtradeCalls calls, int timeoutMs, int holdMs)
    : m_board(std::move(calls), timeoutMs), m_transfer(m_board, m_files), m_task(m_transfer, resultPipe)
{
    m_task.SetHoldMs(holdMs);
}

std::uint32_t CComtradeService::SessionOf(int conn)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_sessions.find(conn);
    return it == m_sessions.end() ? 0 : it->second;
}

int CComtradeService::Start(CMmsIndications& indications, std::function<void(std::uint32_t)> closeSession)
{
    if (m_task.Start() != 0) return 1;
    m_task.SetSessionOf([this](int conn) { return SessionOf(conn); });
    m_task.SetCloseSession(std::move(closeSession));
    indications.SetFileHandler([this, &indications](MmsKit::Server::CMmsServer& server,
                                                    MmsKit::Server::CIndication& ind) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_sessions[ind.Connection()] = indications.SessionOf(ind.Connection());
        }
        if (!m_task.PostIndication(ind, CComtradeFileTask::MaxReadFor(server.MaxPduSize(ind.Connection()))))
        {
            const int error = Platform::errnoGet();
            CallError(2814, 0, 100, "MMS: msgQSend failed for FileTransfer. Errno: %d", error);
            Platform::printf("ERROR (MMS_FILET) - msgQSend failed for FileTransfer. Errno: %d\n", error);
            server.RespondError(ind, MmsKit::Mms::ErrorClass::kService, 0);
        }
    });
    // At a disconnect the association's queued work is answered as
    // disconnected; a holder releases the transfer and the task closes its
    // session after that.
    indications.SetFileWorkPending([this](int conn, std::uint32_t session) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_sessions.erase(conn);
        }
        if (!m_task.Holds(conn)) return false;
        m_task.PostRelease();
        m_task.PostSessionDestroy(session);
        return true;
    });
    return 0;
}

} // namespace MMS
