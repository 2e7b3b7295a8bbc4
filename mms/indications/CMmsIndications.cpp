#include "CMmsIndications.h"

#include "CBoardWaitTask.h"
#include "MmsCppApi.h"

#include "CVmd.h"
#include "Stdio.h"

#include "CallError.h"

#include <cstdio>
#include <memory>

namespace MMS {

namespace Server = MmsKit::Server;
namespace Mms = MmsKit::Mms;

namespace {

MmsKit::SJournal* FindJournal(MmsKit::CVmd& vmd, const Mms::SObjectName& name)
{
    if (name.scope != Mms::Scope::Domain) return nullptr;
    MmsKit::SDomain* d = vmd.FindDomain(name.domain);
    return d ? vmd.FindJournal(d, name.item) : nullptr;
}

// A data set's name must lie in an existing logical node of its domain (the
// item up to its first "$"); names that are not domain-specific pass.
bool ParentLogicalNodeExists(MmsKit::CVmd& vmd, const Mms::SObjectName& name)
{
    if (name.scope != Mms::Scope::Domain) return true;
    std::size_t dollar = name.item.find('$');
    if (dollar == std::string::npos) return false;
    MmsKit::SDomain* d = vmd.FindDomain(name.domain);
    return d && vmd.FindVariable(MmsKit::Scope::Domain, d, std::string_view(name.item).substr(0, dollar));
}

} // namespace

void CMmsIndications::Indication(Server::CMmsServer& server, Server::CIndication& ind)
{
    switch (ind.ServiceNumber()) {
    case Mms::Service::kIdentify:
        server.RespondIdentify(ind, {m_identity.vendor, m_identity.model, m_identity.revision});
        return;
    case Mms::Service::kStatus: server.RespondStatus(ind, {}); return;
    case Mms::Service::kGetCapabilityList:
        server.RespondCapabilityList(
            ind, {{"SampleCapability_0", "SampleCapability_1", "SampleCapability_2", "SampleCapability_3"}, false});
        return;
    case Mms::Service::kInitializeJournal:
        // The journals are the main board's logs: nothing is deleted here,
        // and the answer says so.
        if (!FindJournal(server.Vmd(), ind.name)) {
            server.RespondError(ind, Mms::ErrorClass::kDefinition, 1);
            return;
        }
        server.RespondInitializeJournal(ind, 0);
        return;
    case Mms::Service::kDefineNamedVariableList:
        if (!ParentLogicalNodeExists(server.Vmd(), ind.defineNvl.name)) {
            Platform::printf("IEC8:Can not create DataSet - Parent LN %s/%s not found\n", ind.defineNvl.name.domain.c_str(),
                        ind.defineNvl.name.item.c_str());
            server.RespondError(ind, Mms::ErrorClass::kDefinition, 2);
            return;
        }
        server.RespondDefault(ind);
        return;
    case Mms::Service::kGetNamedVariableListAttributes:
        if (!ParentLogicalNodeExists(server.Vmd(), ind.name)) {
            server.RespondError(ind, Mms::ErrorClass::kDefinition, 1);
            return;
        }
        server.RespondDefault(ind);
        return;
    default:
        if (ind.IsFileService()) {
            if (m_files) m_files(server, ind);
            else server.RespondError(ind, Mms::ErrorClass::kFile, 0);
            return;
        }
        server.RespondDefault(ind);
        return;
    }
}

int CMmsIndications::AssociateInd(Server::CMmsServer& server, int conn, const Server::SAssociateInfo&)
{
    if (m_task == nullptr) return Admit(conn, m_sessions.Open(kAssociationSessionName, kAssociationSessionTimeoutMs));
    auto session = std::make_shared<std::uint32_t>(0);
    auto ticket = std::make_shared<std::uint32_t>(0);
    *ticket = m_task->Run([this, session] { *session = m_sessions.Open(kAssociationSessionName, kAssociationSessionTimeoutMs); },
                          [this, &server, conn, session, ticket] { Opened(server, conn, *ticket, *session); });
    m_starting[conn] = *ticket;
    return Server::IServerUser::kDecideLater;
}

void CMmsIndications::AssociateGivenUp(Server::CMmsServer&, int conn)
{
    auto it = m_starting.find(conn);
    if (it == m_starting.end()) return;
    if (m_task) m_task->Cancel(it->second);
    m_starting.erase(it);
}

void CMmsIndications::Opened(Server::CMmsServer& server, int conn, std::uint32_t ticket, std::uint32_t session)
{
    auto it = m_starting.find(conn);
    if (it == m_starting.end() || it->second != ticket) {
        // The client went while its session was being opened.
        if (session != 0) CloseSession(session);
        return;
    }
    m_starting.erase(it);
    if (server.AssociateDecided(conn, Admit(conn, session)) != 0 && session != 0) {
        m_assocs.erase(conn);
        CloseSession(session);
    }
}

int CMmsIndications::Admit(int conn, std::uint32_t session)
{
    if (session == 0) {
        CallError(2781, 0, 100, "MMS: Unable to create a session for the new client");
        return 1;
    }
    // Without the refresh the association runs on; the main board may then
    // close the session after its time-out.
    if (m_sessions.StartRefresh(session, kAssociationSessionRefreshMs)) {
        Platform::printf("SUCCESS (MMS_SESSION) - New session timer created for session %u with timeout: %u sec\n",
                    session, kAssociationSessionTimeoutMs / 1000);
    } else {
        CallError(4658, 0, 100, "MMS: Unable to create session timer for session %u", session);
        Platform::printf("ERROR (MMS_SESSION) - Unable to create session timer for session %u\n", session);
    }
    m_assocs[conn] = {session, true};
    Platform::printf("\n Initiate indication for local AR '%s'", kLocalApplicationReference);
    std::fflush(stdout);
    return 0;
}

void CMmsIndications::CloseSession(std::uint32_t session)
{
    if (m_task) m_task->Run([this, session] { m_sessions.Close(session); }, nullptr);
    else m_sessions.Close(session);
}

void CMmsIndications::DisconnectInd(Server::CMmsServer&, int conn)
{
    auto it = m_assocs.find(conn);
    if (it == m_assocs.end()) return;
    Platform::printf("INFO (MMS) - Disconnect indication for local AR '%s'\n", kLocalApplicationReference);
    it->second.connected = false;
    // With file work still queued the file task closes the session after it.
    if (m_fileWork && m_fileWork(conn, it->second.session))
        MmsCppApi_Trace(0, "INFO (MMS) - Client disconnect while file transfer still in use with session %d",
                        static_cast<int>(it->second.session));
    else
        CloseSession(it->second.session);
    m_assocs.erase(it);
}

std::uint32_t CMmsIndications::SessionOf(int conn) const
{
    auto it = m_assocs.find(conn);
    return it != m_assocs.end() && it->second.connected ? it->second.session : 0;
}

int CMmsIndications::FindBySession(std::uint32_t session) const
{
    for (const auto& [conn, a] : m_assocs)
        if (a.connected && a.session == session) return conn;
    return -1;
}

} // namespace MMS
