// The MMS server's answers to the kit's user indications and its
// association hooks: Identify, Status and the capability list from the
// module's own settings, journals that live on the main board, the file
// services handed to the file transfer, and one ACSI session
// "IEC61850-8-1" per association.
#pragma once

#include "CMmsServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace MMS {

// Identify answer: the module's own identity (settings; these defaults).
struct SIdentitySettings {
    std::string vendor = "ORVANTA";
    std::string model = "DARU-CM";
    std::string revision = "1.0";
};

// The ACSI sessions of the associations (the session manager).
class IAssociationSessions {
public:
    virtual ~IAssociationSessions() = default;
    // Opens a session; its id, 0 when none can be had.
    virtual std::uint32_t Open(const char* name, std::uint32_t timeoutMs) = 0;
    // Keeps the session alive every refreshMs until Close; false when the
    // refresh timer cannot be had (the session then runs without it).
    virtual bool StartRefresh(std::uint32_t session, std::uint32_t refreshMs) = 0;
    virtual void Close(std::uint32_t session) = 0;
};

inline constexpr const char* kAssociationSessionName = "IEC61850-8-1";
inline constexpr std::uint32_t kAssociationSessionTimeoutMs = 30000;
inline constexpr std::uint32_t kAssociationSessionRefreshMs = 15000;
// The one local application reference the associations are accepted on.
inline constexpr const char* kLocalApplicationReference = "local1";

class CBoardWaitTask;

class CMmsIndications : public MmsKit::Server::IServerUser {
public:
    CMmsIndications(SIdentitySettings identity, IAssociationSessions& sessions)
        : m_identity(std::move(identity)), m_sessions(sessions)
    {
    }

    // File services go here (the file transfer answers them later); without
    // a handler they are answered "file: other".
    using FileHandler = std::function<void(MmsKit::Server::CMmsServer&, MmsKit::Server::CIndication&)>;
    void SetFileHandler(FileHandler h) { m_files = std::move(h); }
    // Called at a disconnect with the association's session: true when the
    // file transfer still holds work of it and closes the session itself
    // after that work (the file task's session-destroy request).
    void SetFileWorkPending(std::function<bool(int conn, std::uint32_t session)> f) { m_fileWork = std::move(f); }

    // With the task the associations' sessions are opened and closed there:
    // an association waits for its session while the others are served,
    // and is answered when the task's job comes back to "tIEC8". Without it
    // (null) they are opened and closed in the caller's task.
    void UseWaitTask(CBoardWaitTask* task) { m_task = task; }

    void Indication(MmsKit::Server::CMmsServer& server, MmsKit::Server::CIndication& ind) override;
    int AssociateInd(MmsKit::Server::CMmsServer&, int conn, const MmsKit::Server::SAssociateInfo&) override;
    void AssociateGivenUp(MmsKit::Server::CMmsServer&, int conn) override;
    void DisconnectInd(MmsKit::Server::CMmsServer&, int conn) override;

    // The session of a connected association, 0 when none.
    std::uint32_t SessionOf(int conn) const;
    // The first connected association with this session, -1 when none.
    int FindBySession(std::uint32_t session) const;

private:
    struct SAssociation {
        std::uint32_t session = 0;
        bool connected = false;
    };
    // The association's decision once its session is known: 0 accepted
    // (session held, refresh started), 1 refused.
    int Admit(int conn, std::uint32_t session);
    // In "tIEC8" when the task has opened (or failed to open) the session
    // of the association start `ticket`.
    void Opened(MmsKit::Server::CMmsServer& server, int conn, std::uint32_t ticket, std::uint32_t session);
    void CloseSession(std::uint32_t session);
    SIdentitySettings m_identity;
    IAssociationSessions& m_sessions;
    FileHandler m_files;
    std::function<bool(int, std::uint32_t)> m_fileWork;
    std::map<int, SAssociation> m_assocs;
    CBoardWaitTask* m_task = nullptr;
    // Associations whose session is being opened: connection to the job.
    std::map<int, std::uint32_t> m_starting;
};

} // namespace MMS
