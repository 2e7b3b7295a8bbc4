// The object-directory builder: turns the SCL model of this device into the
// MMS object directory as the IEC8ParDB file stores it (Iec8ParDbImage.h).
//
// One run walks the server access point of the IED: one domain per logical
// device, one variable per logical node whose type is composed per
// functional constraint from the static type rows, the data sets, journals,
// report, log and GOOSE control blocks with their extension variables, the
// values of the sampled-value control blocks, the
// setting-group control block, the GOOSE subscriptions with the publisher's
// objects as remote (unlisted) objects, and the data mapping: one hash node
// per object path, one mapping entry per data object and FC, runtime
// references with the trigger options of every attribute, and report
// entries for the members of every report's data set. README.md beside the
// tool says how paths, references and leaf indexes are chosen.
#pragma once

#include <cstdint>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "Iec8ParDbImage.h"

namespace Orvanta::Korvelan::Scl {
class CNode;
}

namespace MMS {

struct SBuildOptions {
    std::string iedName;          // empty: the first IED
    // The server access point by its own name (it also finds this device's
    // ConnectedAP); empty: the IED's first access point with a Server.
    std::string accessPointName;
    // The module port the file is for (N, F, J, P or E); empty: the access
    // point's name when it is a port letter, else F.
    std::string portLetter;
    std::uint32_t edition = 0;    // 0: from the SCL root's version (2007 or later: 2, else 1)
    std::uint32_t compKey = 0;
};

class CObjectDirectoryBuilder {
public:
    // File name of a module port: "/main/hd/cfg/IEC8ParDB_<letter>.bin"
    // for N, F, J, P and E, the empty name for anything else.
    static std::string FileNameForAccessPoint(const std::string& name);

    // Builds the directory of the document's IED. 0, or -1 when the IED or
    // its server access point is missing or the port names no file (the
    // reason is in `error`). Errors of single objects are reported through
    // CallError and leave the object out; the build goes on.
    int DoMapping(Orvanta::Korvelan::Scl::CNode* sclRoot, const SBuildOptions& options);

    const SIec8ParDbImage& GetImage() const { return m_image; }
    const std::string& GetError() const { return m_error; }
    // The served access point's own name, and the port letter of the file.
    const std::string& GetAccessPointName() const { return m_apName; }
    const std::string& GetPortLetter() const { return m_portLetter; }
    std::uint32_t GetEdition() const { return m_image.edition; }
    // Logical nodes the build left out, each with the reason.
    struct SDroppedNode {
        std::string domain, name, reason;
    };
    const std::vector<SDroppedNode>& GetDroppedNodes() const { return m_dropped; }
    // Report control blocks the build left out ("LLN0$BR$brcbA" as name),
    // each with the reason.
    const std::vector<SDroppedNode>& GetDroppedBlocks() const { return m_droppedBlocks; }
    // Why a data object of this DOType gets no MMS type (its CDC has no
    // static rows, or it lacks what gives the length of an array of its
    // CDC); empty when it gets one. Such a data object fails its node.
    static std::string WhyNoMmsType(Orvanta::Korvelan::Scl::CNode* doType, std::uint32_t edition);
    // The MMS domain of a logical device: its ldName, else IED name and inst.
    static std::string DomainOf(Orvanta::Korvelan::Scl::CNode* ld);
    // A data set member's name as the directory gives it: the domain of the
    // FCDA's logical device in the server (the data set's own, domain,
    // without ldInst) and its item ("MMXU1$MX$A$phsB"; lnName, the data
    // set's node, without lnClass). False when the FCDA names no logical
    // device of the server, has no fc or has an ix.
    static bool MemberName(Orvanta::Korvelan::Scl::CNode* fcda, Orvanta::Korvelan::Scl::CNode* server,
                           const std::string& domain, const std::string& lnName, std::string& memberDomain,
                           std::string& item);

private:
    using CNode = Orvanta::Korvelan::Scl::CNode;

    struct SComponent;  // one FC component of a type being composed
    struct SLnInfo {
        std::string domain;
        std::string name;
        CNode* node = nullptr;
        CNode* lnType = nullptr;
        std::uint32_t typeId = 0;
        std::int32_t lnTypeIndex = -1;  // into m_image.lnTypes
        std::vector<std::uint8_t> path;
        bool remote = false;
    };

    int InstantiateLDevice(CNode* ld, bool remote, int ldIndex);
    int InstantiateLN(CNode* ln, const std::string& domain, bool remote, const std::vector<std::uint8_t>& path);
    int CreateLNType(SLnInfo& info);
    void RegisterMapping(SLnInfo& info);
    void InstantiateDataSets(CNode* ln, const std::string& domain, const std::string& lnName);
    int InstantiateDataSet(CNode* ds, const std::string& domain, const std::string& lnName);
    void InstantiateLogs(CNode* ln, const std::string& domain, const std::string& lnName);
    void InstantiateControlBlocks(CNode* ln, const SLnInfo& info);
    void InstantiateReport(CNode* rc, const SLnInfo& info);
    void InstantiateLCB(CNode* lc, const SLnInfo& info);
    int InstantiateGoCB(CNode* gc, const std::string& domain, bool remote);
    void InstantiateSvCB(CNode* svc, const std::string& domain);
    void InstantiateGOOSESubscriptions();
    void LinkReports();

    std::string LnName(CNode* ln) const;
    std::string DomainIndexName(const std::string& domain) const;
    CNode* FindLNodeType(CNode* ln) const;
    CNode* FindDOType(const std::string& id) const;
    CNode* FindDAType(const std::string& id) const;
    // The GSE or SMV (`element`) of a GOOSE or sampled-value control block
    // in this device's subnetwork: of the block's IED (for an own block, of
    // the served access point), its LDevice and name.
    CNode* FindAddressElement(CNode* control, const char* element, bool remote) const;
    std::string ClientAddress(CNode* clientLn) const;
    std::uint32_t AddLnVariable(const std::string& domain, const std::string& name, std::uint32_t typeId);
    std::uint32_t Path(const std::vector<std::uint8_t>& bytes);
    // A packed path followed by one element: a number, or a name as a string id.
    static std::vector<std::uint8_t> Extend(const std::vector<std::uint8_t>& path, std::int32_t number,
                                            const std::string* name);
    // A packed path followed by one element of an array: the name and the
    // element's 0-based index.
    static std::vector<std::uint8_t> ExtendIndexed(const std::vector<std::uint8_t>& path, const std::string& name,
                                                   std::uint32_t index);
    // Index of the end of the element that starts at `index` (itself for a leaf).
    static std::size_t EndOf(const std::vector<SParDbElement>& elements, std::size_t index);
    void LinkHealth(const std::string& domain, CNode* ld);
    // Keeps of a subscribed node's type what the subscriptions need: the
    // subscribed GOOSE control blocks and the members of their data sets.
    void PruneLNType(const SLnInfo& info, SParDbLnType& type) const;
    bool IsElementNeeded(const SLnInfo& info, const std::vector<std::string>& comps) const;
    bool IsFcdaOfNode(CNode* fcda, CNode* node) const;
    // The first member of a data set that the server's types do not hold
    // ("domain/LN$FC$DO$DA (FCDA at line N): why"), empty when every member
    // is held.
    std::string UnservedMember(CNode* dataSet) const;
    // The array count an SDO's or DA's `count` gives (0 without one).
    std::uint32_t GetElementCount(CNode* doType, CNode* element) const;
    // Array lengths the SCL sets for a data object just appended (HMV, HWYE,
    // HDEL, HST, CSD, CSG): 0, or -1 when a required source is missing.
    int SetArrayCounts(CNode* doType, SComponent* comps, const std::vector<std::pair<int, std::int32_t>>& placed) const;

    SIec8ParDbImage m_image;
    std::string m_error;
    CNode* m_root = nullptr;
    CNode* m_ied = nullptr;
    CNode* m_server = nullptr;
    CNode* m_templates = nullptr;
    CNode* m_namingAp = nullptr;
    std::string m_iedName;
    std::string m_apName;
    std::string m_portLetter;
    std::vector<std::string> m_domainTable;  // sorted
    std::vector<SLnInfo> m_lns;
    std::uint32_t m_nextTypeId = 498;
    // Mapping: path bytes (as a string) -> hash node index.
    std::unordered_map<std::string, std::size_t> m_nodeByPath;
    // What each mapping entry holds (parallel to m_image.mappingEntries).
    struct SEntryKey {
        std::string variable;
        std::string fc;
        std::vector<std::string> names;  // data object, then SDO or attribute
        std::uint32_t path = kNoPath;
    };
    std::vector<SEntryKey> m_entryKeys;
    std::vector<CNode*> m_subscribedGse;
    std::vector<CNode*> m_subscribedFcda;
    std::vector<SDroppedNode> m_dropped;
    std::vector<SDroppedNode> m_droppedBlocks;
    std::set<CNode*> m_unservedReports;
    std::string m_why;  // why the node being composed failed
};

}  // namespace MMS
