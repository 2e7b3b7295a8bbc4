#include "CConfigPublisher.h"

#include <cstring>

#include "CComObjParser.h"
#include "CDocument.h"
#include "CIEC8ParDB.h"
#include "CNode.h"
#include "CSclDevice.h"
#include "CStringIdConverter.h"
#include "CTcfHWComponents.h"
#include "CTcfTCF.h"
#include "DttBuild.h"
#include "Iec8Build.h"
#include "IoLib.h"
#include "Stdio.h"

using namespace Orvanta::Korvelan::Scl;
using KOR_COM::ModBase::CComObject;
using KOR_COM::ModBase::CComObjParser;

namespace MainBoard {
namespace {

int32_t Sid(const std::string& text) { return CStringIdConverter::GetInstance()->GetSclStringIdFromString(text); }

CComObject::SEntry Entry(uint32_t type, const std::string& key, const std::string& value,
                         const std::string& path = std::string())
{
    CComObject::SEntry e;
    e.type = type;
    e.Key = Sid(key);
    e.Value = value.empty() ? 0 : Sid(value);
    e.NumIdPath = path.empty() ? 0 : Sid(path);
    return e;
}

CComObject Object(uint32_t type, const std::string& key, int32_t channel)
{
    CComObject o;
    o.m_Type = type;
    o.m_Key = Sid(key);
    o.m_Channel = channel;
    return o;
}

// The OSI address of the served access point, as an engineering tool puts
// it into ComObj: the P elements OSI-AP-Title, OSI-AE-Qualifier, OSI-PSEL,
// OSI-SSEL and OSI-TSEL of its ConnectedAP's Address (the first ConnectedAP
// of the IED and access point), as ComObj entry name and value text.
std::vector<std::pair<std::string, std::string>> OsiAddress(const CSclDevice& device)
{
    static const std::pair<const char*, const char*> kEntries[] = {{"OSI-AP-Title", "OsiApTitle"},
                                                                   {"OSI-AE-Qualifier", "OsiAeQual"},
                                                                   {"OSI-PSEL", "OsiPSel"},
                                                                   {"OSI-SSEL", "OsiSSel"},
                                                                   {"OSI-TSEL", "OsiTSel"}};
    std::vector<std::pair<std::string, std::string>> out;
    for (const CNode* comm : XclChildrenNamed(device.GetRoot(), "Communication"))
        for (const CNode* sub : XclChildrenNamed(comm, "SubNetwork"))
            for (const CNode* cap : XclChildrenNamed(sub, "ConnectedAP")) {
                if (XclAttributeText(cap, "iedName") != device.GetIedName() ||
                    XclAttributeText(cap, "apName") != device.GetAccessPointName())
                    continue;
                for (const auto& [type, entry] : kEntries)
                    for (const CNode* address : XclChildrenNamed(cap, "Address"))
                        for (const CNode* p : XclChildrenNamed(address, "P"))
                            if (XclAttributeText(p, "type") == type) out.emplace_back(entry, p->GetContentAsString());
                return out;
            }
    return out;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

SConfigFiles SConfigFiles::ForPort(const std::string& letter)
{
    SConfigFiles f;
    f.dttDb = "/main/ram/cfg/DttDB.bin";
    f.etDb = "/main/hd/cfg/ETDB.bin";
    f.iec8ParDb = "/main/hd/cfg/IEC8ParDB_" + letter + ".bin";
    f.traceTcf = "/main/hd2/trace/trace.tcf";
    if (letter == "J") {
        f.comObj = "/dynfs/ram/cfg/ComObj_J.cfg";  // port J reads its settings there and has no ParDB file
    } else {
        f.comObj = "/main/ram/cfg/ComObj_" + letter + ".cfg";
        f.parDb = "/main/ram/cfg/CCF_ParDB_" + letter + ".bin";
    }
    return f;
}

const std::vector<CConfigPublisher::SInternalReport>& CConfigPublisher::InternalReports()
{
    static const std::vector<SInternalReport> reports = {
        {"Rp_Measurement", "901/1", "MX"}, {"Rp_Status", "901/2", "ST"},  {"Rp_Config", "901/3", "CF DC"},
        {"Rp_Setting", "901/4", "SP SG SE"}, {"Rp_Service", "901/5", "SV OR BL"}, {"Rp_Desc", "901/6", "EX"},
    };
    return reports;
}

bool CConfigPublisher::Publish(CSclDevice& device, const SPublishSettings& settings, std::string& error)
{
    m_Lines.clear();
    m_LeftOut.clear();
    m_Files = SConfigFiles::ForPort(device.GetPortLetter());
    if (DttBuild::BuildDttFiles(device.GetTemplates(), error) != 0) {
        error = "data type tree: " + error;
        return false;
    }
    m_Lines.push_back("built " + m_Files.dttDb + " and " + m_Files.etDb + " from the DataTypeTemplates");
    MMS::SBuildOptions options;
    options.iedName = device.GetIedName();
    options.accessPointName = device.GetAccessPointName();
    options.portLetter = device.GetPortLetter();
    options.compKey = settings.compKey;
    Iec8Build::SResult result;
    if (Iec8Build::BuildIec8ParDb(device.GetRoot(), options, result, error) != 0) {
        error = "object directory: " + error;
        return false;
    }
    if (!result.droppedNodes.empty()) {
        // The module refuses a data set with a member it cannot find (and
        // the report control blocks that send it): the members of the
        // nodes the directory left out go too, and the directory is built
        // again without them.
        std::vector<std::string> nodes;
        for (const std::string& d : result.droppedNodes) nodes.push_back(d.substr(0, d.find(':')));
        for (const std::string& d : result.droppedNodes) m_LeftOut.push_back("logical node " + d);
        const std::vector<std::string> members = device.LeaveOutMembersOf(nodes, "its logical node is left out");
        m_LeftOut.insert(m_LeftOut.end(), members.begin(), members.end());
        if (!members.empty() && Iec8Build::BuildIec8ParDb(device.GetRoot(), options, result, error) != 0) {
            error = "object directory: " + error;
            return false;
        }
    }
    for (const std::string& d : result.droppedBlocks) m_LeftOut.push_back("report control block " + d);
    m_Lines.push_back("built " + result.summary + ", CompKey " + std::to_string(settings.compKey));
    // The board serves every leaf of the module's types, also those the
    // file's types lack.
    MMS::CIEC8ParDB directory;
    if (directory.Open(m_Files.iec8ParDb.c_str(), settings.compKey) != 0) {
        error = "cannot read back " + m_Files.iec8ParDb;
        return false;
    }
    const size_t added = device.AddLeavesOfModuleTypes(directory.GetImage());
    if (added != 0)
        m_Lines.push_back(std::to_string(added) +
                          " setting leaves of the module's types that the file's types lack, with their defaults");
    if (!WriteComObj(device, settings, error) || !WriteParDb(settings, error) || !WriteTraceTcf(error)) return false;
    return true;
}

bool CConfigPublisher::WriteComObj(CSclDevice& device, const SPublishSettings& settings, std::string& error)
{
    const uint32_t FB = CComObject::eFB, ATTR = CComObject::eFBAttrib, DO = CComObject::eDO, RCB = CComObject::eRCB;
    CComObjParser parser;

    CComObject ip = Object(CComObject::eModuleConfig, "IP", 1);
    ip.AddEntry(Entry(ATTR, "IPAddress", settings.moduleAddress));
    parser.AddObject(ip);

    const std::string health = device.Lln0ObjectPath("Health");
    CComObject base = Object(CComObject::eModuleConfig, "Base", 0);
    base.AddEntry(Entry(ATTR, "ModuleType", settings.moduleType));
    base.AddEntry(Entry(DO, "Health", "", health.empty() ? kProtocolHealthPath : health));
    base.AddEntry(Entry(DO, "RDY", "", kRdyPath));
    parser.AddObject(base);

    CComObject channel = Object(CComObject::eModuleConfig, "channel", 1);
    channel.AddEntry(Entry(DO, "Health", "", kChannelHealthPath));
    parser.AddObject(channel);

    // The MMS server: its access point and the directory file's CompKey, its
    // own objects, and the six internal reports.
    CComObject mms = Object(CComObject::eDynProt, "IEC61850_8_1", 1);
    mms.AddEntry(Entry(FB, "ProtName", "IEC61850_8_1"));
    mms.AddEntry(Entry(ATTR, "MinVerProt", "01.00.00"));
    mms.AddEntry(Entry(ATTR, "Allocated", "1"));
    mms.AddEntry(Entry(ATTR, "accessPointName", device.GetPortLetter()));
    mms.AddEntry(Entry(ATTR, "CompKey", std::to_string(settings.compKey)));
    std::string osi;
    for (const auto& [name, value] : OsiAddress(device)) {
        mms.AddEntry(Entry(ATTR, name, value));
        osi += ", " + name + " " + value;
    }
    mms.AddEntry(Entry(DO, "Health", "", health.empty() ? kProtocolHealthPath : health));
    for (const char* own : {"Mod", "Beh"}) {
        const std::string p = device.Lln0ObjectPath(own);
        if (!p.empty()) mms.AddEntry(Entry(DO, own, "", p));
    }
    const std::string namPlt = device.Lln0ObjectPath("NamPlt");
    mms.AddEntry(Entry(DO, "NamPlt", "", namPlt.empty() ? kNamPltPath : namPlt));
    mms.AddEntry(Entry(DO, "ChLiv", "", kChLivPath));
    for (const SInternalReport& r : InternalReports()) mms.AddEntry(Entry(RCB, r.name, "", r.path));
    if (!settings.withoutProtocols) parser.AddObject(mms);
    std::string further;
    int32_t channelNumber = 2;
    for (const auto& [name, allocated] : settings.protocols) {
        CComObject protocol = Object(CComObject::eDynProt, name, channelNumber++);
        protocol.AddEntry(Entry(FB, "ProtName", name));
        protocol.AddEntry(Entry(ATTR, "MinVerProt", "01.00.00"));
        protocol.AddEntry(Entry(ATTR, "Allocated", allocated));
        protocol.AddEntry(Entry(DO, "Health", "", health.empty() ? kProtocolHealthPath : health));
        parser.AddObject(protocol);
        further += ", " + name + " (Allocated " + allocated + ")";
    }

    if (parser.WriteFile(m_Files.comObj.c_str()) != 0) {
        error = m_Files.comObj + " could not be written";
        return false;
    }
    m_Lines.push_back("wrote " + m_Files.comObj + ": ModuleType " + settings.moduleType + ", accessPointName " +
                      device.GetPortLetter() + ", CompKey " + std::to_string(settings.compKey) +
                      (settings.withoutProtocols ? ", RDY, Health, no protocols" : osi + ", RDY, Health, 6 internal reports") +
                      further);
    return true;
}

bool CConfigPublisher::WriteParDb(const SPublishSettings& settings, std::string& error)
{
    if (m_Files.parDb.empty()) {
        m_Lines.push_back("no ParDB file for port J");
        return true;
    }
    // Header, then one channel without protocol function blocks.
    std::vector<uint8_t> bytes;
    PutU32(bytes, 0x21434346u);
    PutU32(bytes, 0x01000003u);
    PutU32(bytes, settings.compKey);
    char guid[64] = {};
    std::snprintf(guid, sizeof guid, "{MAINBOARD-SIM-%08X}", settings.compKey);
    bytes.insert(bytes.end(), guid, guid + sizeof guid);
    PutU32(bytes, 0);  // Channel section
    PutU32(bytes, 1);
    PutU32(bytes, 1);  // its Psp section
    PutU32(bytes, 0);
    Platform::FILE* file = Platform::fopen(m_Files.parDb.c_str(), "wb");
    bool ok = file != nullptr && Platform::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr) ok = Platform::fclose(file) == 0 && ok;
    if (!ok) {
        error = m_Files.parDb + " could not be written";
        return false;
    }
    m_Lines.push_back("wrote " + m_Files.parDb + ": 1 channel, no protocol mapping");
    return true;
}

bool CConfigPublisher::WriteTraceTcf(std::string& error)
{
    CDocument doc;
    auto* root = dynamic_cast<CTcfTCF*>(doc.CreateElementChildByNameId(CTcfTCF::kNameId, nullptr, -1, false));
    if (root == nullptr) {
        error = "the trace configuration could not be made";
        return false;
    }
    root->CreateBaseDclHeader();
    // One hardware component per module location; no trace point is on.
    for (const char* component : {"COM1", "COM2", "COM3", "COM4"}) {
        CTcfHWComponents* c = root->CreateHWComponents();
        c->SetHwComponentPos(Sid(component));
        c->SetFuncInfo(false);
    }
    Platform::mkdir("/main/hd2/trace");
    if (doc.WriteDclFile(m_Files.traceTcf) != 0) {
        error = m_Files.traceTcf + " could not be written";
        return false;
    }
    m_Lines.push_back("wrote " + m_Files.traceTcf + ": trace components COM1 to COM4, no trace point on");
    return true;
}

}  // namespace MainBoard
