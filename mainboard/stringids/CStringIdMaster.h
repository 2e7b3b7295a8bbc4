#pragma once
// The main board's master registry of string ids and its end of the
// string-id handler (ComMessages handler type 4).
//
// The master knows the built-in texts up to its own highest fixed id (the
// main board's table may be older than the module's, so it lacks the ids
// above it) and gives every other text a dynamic id of its own, -1, -2, ...
// in order of first use. It answers the module's questions (text of an id,
// id of a text, is an id valid, highest master id) and the merge request:
// it reads the module's id overview (the ids the master lacks), gives each
// text the master's id for it (a new dynamic id for a text it does not know)
// and writes the correction list that maps the module's id to the master's.
//
// HandleRequest is a pure function of the request and the registry, so it is
// tested and fuzzed without a connection. Any task may call it (one lock).
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CComMessageHeader.h"
#include "CMainBoardComServer.h"

namespace MainBoard {

class CStringIdMaster : public IMainBoardHandler {
public:
    // masterMaxId: the highest fixed id the main board knows (at most the
    // module's built-in and add-on table, 18456).
    CStringIdMaster(int32_t masterMaxId, std::string overviewPath, std::string correctionPath);

    // Registers as the handler of type 4 (or the given type).
    void Attach(CMainBoardComServer& server, uint8_t handlerType = 4);

    // Gives a text the master's dynamic id up front (a text the main board
    // registered before the module came up).
    int32_t AddText(const std::string& text);
    int32_t IdOf(const std::string& text);
    // Empty for an unknown id.
    std::string TextOf(int32_t id) const;
    int32_t GetMaxFixedId() const { return m_MasterMax; }
    // Sets how far the main board's fixed table reaches (1 to 18456).
    void SetMaxFixedId(int32_t masterMaxId);

    // Decodes one request and builds the answer's body; false (nothing to
    // answer) for an unknown message id or a malformed body. answerId is the
    // message id of the answer.
    bool HandleRequest(uint8_t messageId, const std::vector<uint8_t>& body, uint8_t& answerId,
                       std::vector<uint8_t>& answer);

    // Merges the overview file into the registry and writes the correction
    // list; answers the number of ids merged, 0 when a file failed.
    int32_t Merge(int32_t moduleMaxId);

    // What the last merge did (tests and the console of the main board).
    struct SCorrection {
        int32_t original;
        int32_t corrected;
    };
    std::vector<SCorrection> LastCorrections() const;

    void OnMessage(CMainBoardComServer& server, const ComMessages::CComMessageHeader& header,
                   const std::vector<uint8_t>& body) override;

private:
    const char* FixedText(int32_t id) const;
    int32_t IdOf_Locked(const std::string& text);

    int32_t m_MasterMax;
    std::string m_OverviewPath;
    std::string m_CorrectionPath;
    mutable std::mutex m_Lock;
    std::map<std::string, int32_t> m_FixedIds;      // text -> fixed id, up to m_MasterMax
    std::map<std::string, int32_t> m_DynamicIds;    // text -> dynamic id
    std::map<int32_t, std::string> m_DynamicTexts;  // dynamic id -> text
    int32_t m_NextDynamic = -1;
    std::vector<SCorrection> m_LastCorrections;
};

} // namespace MainBoard
