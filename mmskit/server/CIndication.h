// A confirmed request handed to the program (IServerUser::Indication). The
// program answers it once with one of CMmsServer's Respond functions, at once
// or later; the server frees it then. When its association ends first, the
// kit drops it (file indications excepted: they stay until answered, and the
// answer is then discarded).
#pragma once

#include "Services.h"

namespace MmsKit::Server {

class CIndication {
public:
    int Connection() const { return m_conn; }
    std::uint32_t InvokeId() const { return m_invokeId; }
    std::uint32_t ServiceNumber() const { return m_service; }
    bool IsFileService() const
    {
        return m_service == Mms::Service::kFileOpen || m_service == Mms::Service::kFileRead ||
               m_service == Mms::Service::kFileClose || m_service == Mms::Service::kFileDirectory;
    }
    bool Orphaned() const { return m_orphaned; }

    // Decoded request, by service (only the service's own fields are set).
    Mms::SGetNameListRequest getNameList;
    Mms::SObjectName name;                  // GetVarAttr, GetNvlAttr, journals
    std::string domain;                     // GetDomainAttributes
    Mms::SDefineNvlRequest defineNvl;
    Mms::SDeleteNvlRequest deleteNvl;
    Mms::SReadJournalRequest readJournal;
    std::optional<std::string> continueAfter; // GetCapabilityList
    Mms::SFileOpenRequest fileOpen;
    std::int32_t frsmId = 0;                // FileRead, FileClose
    Mms::SFileDirectoryRequest fileDirectory;

private:
    friend class CMmsServer;
    int m_conn = -1;
    std::uint32_t m_generation = 0;
    std::uint32_t m_invokeId = 0;
    std::uint32_t m_service = 0;
    bool m_orphaned = false;
};

} // namespace MmsKit::Server
