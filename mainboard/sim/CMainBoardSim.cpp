#include "CMainBoardSim.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

#include "CAcsiModel.h"
#include "CAcsiServer.h"
#include "CControls.h"
#include "CGoosePublications.h"
#include "CHttpRelay.h"
#include "CInternalReports.h"
#include "CMainBoardComServer.h"
#include "CMainBoardSessions.h"
#include "CStartupServer.h"
#include "CNumIdPath.h"
#include "CReqBuffer.h"
#include "CRespBuffer.h"
#include "CStringIdConverter.h"
#include "CStringIdMaster.h"
#include "CallError.h"
#include "HostOutput.h"
#include "CTimeSyncSender.h"
#include "CWebServer.h"
#include "IDTT_Container.h"
#include "SimBodies.h"
#include "Socket.h"
#include "StartupStates.h"

namespace MainBoard {
namespace {

// The start-up server's logger is a plain function: one simulator per
// process prints its lines.
CMainBoardSim::TPrinter* g_StartupPrinter = nullptr;

void StartupLine(const char* line)
{
    if (g_StartupPrinter != nullptr) (*g_StartupPrinter)(line);
}

uint32_t HostOrder(const std::string& text)
{
    const uint32_t a = Platform::inet_addr(text.c_str());
    return a == Platform::INADDR_NONE ? 0 : Platform::ntohl(a);
}

uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool ToDouble(const std::string& text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end != nullptr && end != text.c_str() && *end == '\0' && std::isfinite(out);
}

bool ToInt(const std::string& text, long& out)
{
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return end != nullptr && end != text.c_str() && *end == '\0';
}

// Values the data model takes for an attribute of this basic type.
bool Acceptable(const std::string& bType, const std::string& value)
{
    double d = 0;
    if (bType == "BOOLEAN") return value == "true" || value == "false";
    if (bType == "Dbpos")
        return value == "intermediate-state" || value == "off" || value == "on" || value == "bad-state";
    if (bType.rfind("INT", 0) == 0 || bType.rfind("FLOAT", 0) == 0) return ToDouble(value, d);
    return true;
}

}  // namespace

bool CMainBoardSim::ParseQuality(const std::string& text, uint16_t& out)
{
    static const struct {
        const char* name;
        uint16_t bits;
    } names[] = {{"good", 0x0000},        {"invalid", 0x4000},      {"reserved", 0x8000},
                 {"questionable", 0xC000}, {"overflow", 0x2000},     {"outOfRange", 0x1000},
                 {"badReference", 0x0800}, {"oscillatory", 0x0400},  {"failure", 0x0200},
                 {"oldData", 0x0100},      {"inconsistent", 0x0080}, {"inaccurate", 0x0040},
                 {"substituted", 0x0020},  {"test", 0x0010},         {"operatorBlocked", 0x0008}};
    const std::string hex = text.rfind("0x", 0) == 0 ? text.substr(2) : text;
    if (!hex.empty() && hex.size() <= 4 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        out = static_cast<uint16_t>(std::strtoul(hex.c_str(), nullptr, 16));
        return true;
    }
    if (text.empty() || text.back() == '+' || text.back() == ',') return false;
    uint16_t word = 0;
    std::string name;
    std::istringstream in(text);
    bool any = false;
    while (std::getline(in, name, text.find('+') != std::string::npos ? '+' : ',')) {
        bool known = false;
        for (const auto& n : names) {
            if (name != n.name) continue;
            // Validity is one two-bit field: the last named one holds.
            if ((n.bits & 0xC000) != 0 || n.bits == 0) word = static_cast<uint16_t>(word & ~0xC000);
            word = static_cast<uint16_t>(word | n.bits);
            known = true;
        }
        if (!known) return false;
        any = true;
    }
    if (!any) return false;
    out = word;
    return true;
}

namespace {

std::string QualityText(uint16_t q)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", q);
    return text;
}

// The process's string-id master. The simulator's own registry asks it for
// every text it does not know, so the ids in the published files and in the
// reports are the ones the module learns from the master.
CStringIdMaster* g_Master = nullptr;

int32_t MasterIdOf(const char* text) { return g_Master != nullptr && text != nullptr ? g_Master->IdOf(text) : 0; }

const char* MasterTextOf(int32_t id)
{
    thread_local std::string text;
    text = g_Master != nullptr ? g_Master->TextOf(id) : std::string();
    return text.c_str();
}

bool MasterIsValid(int32_t id) { return g_Master != nullptr && !g_Master->TextOf(id).empty(); }

// Created on first use: it takes over the texts the process registered
// before (under the same ids, in the same order) and becomes the registry's
// master. `mismatch` counts texts whose master id differs.
CStringIdMaster& ProcessMaster(int& mismatch)
{
    static CStringIdMaster* master = [&mismatch] {
        auto* m = new CStringIdMaster(18456, "/tffs0/ramdisk/StringID.ovw", "/tffs0/ramdisk/StringID.cor");
        Orvanta::Korvelan::Scl::CStringIdConverter* ids = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance();
        if (!ids->IsSynchronised()) {
            int32_t id = -1;
            for (;; --id) {
                const char* text = ids->GetBufferFromStringId(id);
                if (text == nullptr) break;
                if (m->AddText(text) != id) ++mismatch;
            }
            g_Master = m;
            ids->SetCallbacks(&MasterIdOf, &MasterTextOf, &MasterIsValid, nullptr, nullptr);
            // The registry now keeps the texts it had as the master's, so it
            // never asks the master for them while the master itself reads
            // a document (under its lock).
            for (int32_t known = -1; known > id; --known) ids->GetBufferFromStringId(known);
        }
        return m;
    }();
    return *master;
}

// While the data type tree is built: the packer's reports of type and
// attribute names that carry a dynamic string id (5085) are collected and
// summed up in one line; every other report passes unchanged. Names of an SCL
// file that the built-in string table lacks get dynamic ids of this run; the
// packer only reports them (they are valid ids, which the string-id master
// also hands the module).
class CDynamicIdReports : public General::IHostOutput, public General::IErrorSink {
public:
    static constexpr int kDynamicId = 5085;

    CDynamicIdReports() : m_Next(General::GetHostOutput()), m_NextSink(General::GetErrorSink())
    {
        General::SetHostOutput(this);
        General::SetErrorSink(this);
    }
    ~CDynamicIdReports() override
    {
        General::SetErrorSink(m_NextSink);
        General::SetHostOutput(&m_Next);
    }
    CDynamicIdReports(const CDynamicIdReports&) = delete;
    CDynamicIdReports& operator=(const CDynamicIdReports&) = delete;

    void TraceLine(const char* service, int reportId, const char* line) override
    {
        // A report is two lines: the head with the error id, then the message.
        const bool head = std::strstr(line, "ErrID[") != nullptr;
        if (head) m_Skipping = std::strstr(line, "ErrID[5085]") != nullptr;
        if (!m_Skipping) m_Next.TraceLine(service, reportId, line);
        if (!head) m_Skipping = false;
    }
    void ConsolePrint(const char* text) override
    {
        if (std::strstr(text, "ErrID[5085]") == nullptr) m_Next.ConsolePrint(text);
    }
    void ReportError(int errorId, int response, int severity, int taskId, const char* moduleName, const char* taskName,
                     const char* message) override
    {
        if (errorId == kDynamicId) {
            // The name between the first pair of quotes.
            const char* open = message != nullptr ? std::strchr(message, '"') : nullptr;
            const char* close = open != nullptr ? std::strchr(open + 1, '"') : nullptr;
            if (close != nullptr) m_Names.emplace_back(open + 1, close);
            return;
        }
        if (m_NextSink != nullptr) m_NextSink->ReportError(errorId, response, severity, taskId, moduleName, taskName, message);
    }
    const std::vector<std::string>& Names() const { return m_Names; }

private:
    General::IHostOutput& m_Next;
    General::IErrorSink* m_NextSink;
    bool m_Skipping = false;
    std::vector<std::string> m_Names;
};

}  // namespace

CMainBoardSim::CMainBoardSim(TPrinter printer) : m_Printer(std::move(printer)) {}

CMainBoardSim::~CMainBoardSim() { Stop(); }

void CMainBoardSim::Say(const std::string& line) { m_Printer(line); }

const char* CMainBoardSim::Help()
{
    return "commands, one a line:\n"
           "  set REF VALUE              set a data attribute (REF: LD/LN.DO[.DA...]; a DO names its stVal or mag);\n"
           "                             a quality in hex (0040) or by names (invalid+test, questionable,oldData);\n"
           "                             a value or quality change sets its data object's t\n"
           "  ramp REF START STEP MS     add STEP to a measured value every MS ms (1 ms to an hour)\n"
           "  walk REF CENTER SPREAD MS  random walk within CENTER +- SPREAD every MS ms (1 ms to an hour)\n"
           "  stop REF | stop all        end a ramp or walk\n"
           "  flood REF N [PER-SECOND]   change a measured value N times (to 1, 2 ... N) as fast as the\n"
           "                             ComLink takes the reports, or at PER-SECOND changes a second\n"
           "  trip [LN]                  open the breaker (XCBR Pos to off; default the first XCBR)\n"
           "  sg LD GROUP                activate setting group GROUP of logical device LD (PR1PROT),\n"
           "                             as the relay's own panel does\n"
           "  refuse-next [ADDCAUSE]     refuse the next control with the IEC 61850-7-2 AddCause (0 to 27 but\n"
           "                             25; default 9 blocked-by-process); the board sends its own code for it\n"
           "  fail-next-termination [ADDCAUSE]  the next command termination is negative (default 16\n"
           "                             time-limit-over); the value stays\n"
           "  delay MS [N] | drop [N]    delay or drop the answers of the next N calls (default all)\n"
           "  fault ... | stall MS | handshake ... | error N   the ACSI server's own switches\n"
           "  close                      close the ComLink connection\n"
           "  restart                    drop both links and walk the start-up states again\n"
           "  fallback                   FORCE_COM_FALLBACK in the start-up states\n"
           "  silent | answer            the start-up server stops or resumes answering\n"
           "  time [offset MS | period MS | zone MIN DST-MIN [on|off] [RULE] | stop | start]\n"
           "                             the time-sync sender: state, the board's time shift, the period,\n"
           "                             new localisation (sent at once), stop or resume the syncs\n"
           "  show [PREFIX] | states | files | help | quit\n"
           "                             (states: start-up states, links, open sessions and the GIs\n"
           "                             asked for of each internal report)\n";
}

bool CMainBoardSim::Prepare(const SSimSettings& settings)
{
    m_Settings = settings;
    std::string error;
    int mismatch = 0;
    m_StringIds = &ProcessMaster(mismatch);
    if (mismatch != 0) Say(std::to_string(mismatch) + " string ids registered before the master differ from the master's");
    Say("reading " + settings.sclFile + (settings.iedName.empty() ? "" : " (IED " + settings.iedName + ")"));
    m_Device.SetPortLetter(settings.port);
    if (!m_Device.Load(settings.sclFile, settings.iedName, error, settings.accessPoint)) {
        Say("cannot serve " + settings.sclFile + ": " + error);
        return false;
    }
    for (const std::string& note : m_Device.GetNotes()) Say(note);
    for (const auto& [name, count] : m_Device.GetOutsideSchema())
        Say("left out (outside the schema tables): " + name + " x" + std::to_string(count));
    Say("IED " + m_Device.GetIedName() + ", edition " + std::to_string(m_Device.GetEdition()) + ", port " +
        m_Device.GetPortLetter() + ", " + std::to_string(m_Device.LogicalDevices().size()) + " logical devices, " +
        std::to_string(m_Device.Objects().size()) + " data objects, " +
        std::to_string(m_Device.Attributes().size()) + " data attributes, access point " +
        m_Device.GetAccessPointName());
    // The directory file's CompKey: a digest of the file, the same for the
    // same device, so that a file of another device is never taken for it.
    SPublishSettings publish;
    publish.moduleType = settings.moduleType;
    publish.moduleAddress = settings.moduleAddress;
    publish.withoutProtocols = settings.withoutProtocols;
    publish.protocols = settings.protocols;
    uint32_t key = 2166136261u;
    for (const auto& a : m_Device.Attributes())
        for (char c : a.reference) key = (key ^ static_cast<uint8_t>(c)) * 16777619u;
    publish.compKey = key & 0x7FFFFFFFu;
    m_CompKey = publish.compKey;
    bool published = false;
    std::vector<std::string> dynamicNames;
    {
        CDynamicIdReports reports;
        published = m_Publisher.Publish(m_Device, publish, error);
        dynamicNames = reports.Names();
    }
    if (!dynamicNames.empty()) {
        // The packer names at most 20 of them.
        std::string names;
        for (const std::string& n : dynamicNames) names += (names.empty() ? "" : ", ") + n;
        Say("data type tree: " + std::to_string(dynamicNames.size()) + (dynamicNames.size() >= 20 ? " or more" : "") +
            " names of the file are not among the built-in texts and carry ids of this run (report 5085, "
            "not an error here): " + names);
    }
    if (!published) {
        Say("cannot publish the configuration files: " + error);
        return false;
    }
    for (const std::string& line : m_Publisher.GetLines()) Say("published: " + line);
    // What a client will not find: named each, with the reason.
    for (const std::string& line : m_Device.GetLeftOut()) Say("left out: " + line);
    for (const std::string& line : m_Publisher.GetLeftOut()) Say("left out: " + line);
    std::vector<std::string> leftOut = m_Device.GetLeftOut();
    leftOut.insert(leftOut.end(), m_Publisher.GetLeftOut().begin(), m_Publisher.GetLeftOut().end());
    if (!leftOut.empty())
        Say(std::to_string(leftOut.size()) + " object(s) of the file left out (named above): " + CountLeftOut(leftOut) +
            "; the rest is served");
    return true;
}

std::string CMainBoardSim::CountLeftOut(const std::vector<std::string>& lines)
{
    // Kinds by the words a line begins with (the longer of two alike
    // first), counted in the order of the table.
    static const struct {
        const char* prefix;
        const char* one;
        const char* many;
    } kinds[] = {{"logical node ", "logical node", "logical nodes"},
                 {"data object ", "data object", "data objects"},
                 {"data attribute ", "data attribute", "data attributes"},
                 {"attribute ", "data attribute", "data attributes"},
                 {"DOType ", "type", "types"},
                 {"DAType ", "type", "types"},
                 {"data set member ", "data set member", "data set members"},
                 {"data set ", "data set", "data sets"},
                 {"report control block ", "control block", "control blocks"},
                 {"log control block ", "control block", "control blocks"},
                 {"GOOSE control block ", "control block", "control blocks"},
                 {"sampled-value control block ", "control block", "control blocks"},
                 {"control block ", "control block", "control blocks"},
                 {"ExtRef ", "GOOSE input", "GOOSE inputs"},
                 {"", "other", "others"}};
    std::map<std::string, size_t> counts;
    for (const std::string& line : lines) {
        for (const auto& k : kinds) {
            if (line.rfind(k.prefix, 0) == 0) {
                ++counts[k.one];
                break;
            }
        }
    }
    std::string text;
    for (const auto& k : kinds) {
        auto it = counts.find(k.one);
        if (it == counts.end()) continue;
        text += (text.empty() ? "" : ", ") + std::to_string(it->second) + " " + (it->second == 1 ? k.one : k.many);
        counts.erase(it);
    }
    return text;
}

bool CMainBoardSim::Start()
{
    m_Com = std::make_unique<CMainBoardComServer>();
    int mismatch = 0;
    if (m_StringIds == nullptr) m_StringIds = &ProcessMaster(mismatch);
    m_StringIds->Attach(*m_Com);
    m_Sessions = std::make_unique<CMainBoardSessions>(*m_Com);
    if (!StartHttpsTunnel()) return false;
    if (!m_Com->Start(m_Settings.address, m_Settings.comPort)) {
        Say("cannot listen on " + m_Settings.address + ":" + std::to_string(m_Settings.comPort));
        return false;
    }
    Say("ComMessages end listening on " + m_Settings.address + ":" + std::to_string(m_Settings.comPort) +
        " (string-id master, session manager)");

    m_Acsi = std::make_unique<CAcsiServer>();
    if (!m_Settings.recordDirectory.empty() && !m_Settings.runDirectory.empty()) {
        // Fault record N is "<records>/rec<N>.cfg" and ".dat", converted
        // into this board's RAM disk "/mainboard", which the module mounts
        // as "/mbram0", while the module fetches them.
        std::error_code ignored;
        std::filesystem::create_directories(m_Settings.runDirectory + "/mbram0/comtrade", ignored);
        m_Acsi->SetFileDirectories(m_Settings.recordDirectory, m_Settings.runDirectory + "/mbram0/comtrade",
                                   "/mainboard/comtrade");
        Say("fault records served from " + m_Settings.recordDirectory);
    }
    // Value writes (the module's own objects RDY, Health, Mod ... and the
    // clients' writes), setting groups, data definitions, data sets, logs
    // and the record directory; then the enables of the internal reports and
    // the controls.
    m_Model = std::make_unique<CAcsiModel>(
        m_Device, m_ModelLock,
        [this](const std::string& reference, const std::string& value, const char* why) {
            return SetValue(reference, value, why);
        },
        m_Printer,
        [this](int32_t id) {
            CMainBoardSessions::SSession session;
            return m_Sessions && m_Sessions->Get(static_cast<uint32_t>(id), session) ? session.name : std::string();
        });
    m_Model->SetRecordDirectory(m_Settings.recordDirectory);
    m_Model->Install(*m_Acsi);
    IEC61850::CRespBuffer success;
    const std::vector<uint8_t> successBody = SerialiseBody(success);
    m_Reports = std::make_unique<CInternalReports>(*m_Acsi, m_Device, m_ModelLock, m_Printer);
    m_Acsi->SetHandler(27, [this, successBody](const CAcsiServer::SRequest& request, uint16_t&, std::vector<uint8_t>& body,
                                  uint8_t& error) {
        std::string name;
        if (!m_Reports->OnSetUrcbValues(request.telegram, name)) {
            Say("acsi: SetURCBValues for no internal report refused");
            error = 3;
            return false;
        }
        Say("acsi: SetURCBValues " + name + " accepted");
        body = successBody;
        return true;
    });
    m_Controls = std::make_unique<CControls>(
        m_Device, [this](const std::string& reference, const std::string& value) { return SetValue(reference, value, "control"); },
        [this](const std::vector<uint8_t>& body) {
            m_Acsi->SendCommandTerminationAfterAnswer(CControls::kCommandTermination, body);
        },
        m_Printer);
    m_Controls->SetSessionCheck([this](int32_t id) {
        CMainBoardSessions::SSession session;
        return m_Sessions && m_Sessions->Get(static_cast<uint32_t>(id), session);
    });
    for (uint16_t code : {CControls::kSelect, CControls::kSelectWithValue, CControls::kCancel, CControls::kOperate}) {
        m_Acsi->SetHandler(code, [this, code](const CAcsiServer::SRequest& request, uint16_t&, std::vector<uint8_t>& body,
                                              uint8_t& error) {
            return m_Controls->Handle(code, request.header.sessionId, request.telegram, body, error);
        });
    }
    if (!m_Acsi->Start(m_Settings.address, m_Settings.acsiPort)) {
        Say("cannot listen on " + m_Settings.address + ":" + std::to_string(m_Settings.acsiPort));
        return false;
    }
    Say("ComLink ACSI server listening on " + m_Settings.address + ":" + std::to_string(m_Settings.acsiPort));

    g_StartupPrinter = &m_Printer;
    m_Startup = std::make_unique<CStartupServer>();
    m_Startup->SetLogger(&StartupLine);
    m_Startup->SetDeviceMode(m_Settings.deviceMode, m_Settings.modeParameter1);
    if (!m_Startup->Start(HostOrder(m_Settings.address), HostOrder(m_Settings.moduleAddress))) {
        Say("cannot bind " + m_Settings.address + ":5656");
        return false;
    }
    Say("start-up server on " + m_Settings.address + ":5656 for the module at " + m_Settings.moduleAddress +
        ", device mode " + std::to_string(m_Settings.deviceMode) + " (mode parameter 1: " +
        std::to_string(m_Settings.modeParameter1) + ")" +
        "; the files are published, so the walk goes RUNUP, NFSREADY, DCFPARSED, RUNNING");

    m_Goose = std::make_unique<CGoosePublications>(m_Device, m_ModelLock, [this](const std::string& l) { Say(l); });
    std::string gooseError;
    if (!m_Goose->Load(m_Publisher.GetFiles().iec8ParDb, m_CompKey, gooseError)) {
        Say("goose: " + gooseError + "; no publication data blocks");
    } else if (!m_Goose->Start(HostOrder(m_Settings.address), HostOrder(m_Settings.moduleAddress))) {
        Say("cannot bind the high-priority channels on " + m_Settings.address + "; no publication data blocks");
    } else {
        for (const std::string& line : m_Goose->GetLines()) Say(line);
    }
    // GoEna of the published blocks, read and written by the module.
    m_Model->SetGoEnaAccess(
        [this](const std::vector<uint8_t>& path) { return m_Goose ? m_Goose->GoEna(path) : -1; },
        [this](const std::vector<uint8_t>& path, bool on) { return m_Goose && m_Goose->SetGoEna(path, on); });

    if (m_Settings.timeSyncPeriodMs > 0) {
        m_TimeSync = std::make_unique<CTimeSyncSender>(m_Printer);
        m_TimeSync->SetPeriodMs(m_Settings.timeSyncPeriodMs);
        if (!m_TimeSync->Start(m_Settings.address, m_Settings.moduleAddress)) {
            Say("cannot bind " + m_Settings.address + ":" + std::to_string(CTimeSyncSender::kPort));
            return false;
        }
        Say("time-sync sender on " + m_Settings.address + ":" + std::to_string(CTimeSyncSender::kPort) + " for " +
            m_Settings.moduleAddress + ":" + std::to_string(CTimeSyncSender::kPort));
    }

    m_DriverStop = false;
    m_DriverThread = std::thread([this] { DriverLoop(); });
    return true;
}

void CMainBoardSim::Stop()
{
    m_DriverStop = true;
    if (m_DriverThread.joinable()) m_DriverThread.join();
    if (m_TimeSync) m_TimeSync->Stop();
    m_TimeSync.reset();
    if (m_Startup) m_Startup->Stop();
    if (m_Acsi) m_Acsi->Stop();
    m_Goose.reset();
    m_Reports.reset();
    m_Controls.reset();
    m_Model.reset();
    m_Sessions.reset();
    if (m_HttpRelay) m_HttpRelay->Stop();
    m_HttpRelay.reset();
    m_WebServer.reset();
    if (m_Com) {
        m_Com->SetHandler(4, nullptr);
        m_Com->Stop();
    }
    m_Startup.reset();
    m_Acsi.reset();
    m_Com.reset();
    if (g_StartupPrinter == &m_Printer) g_StartupPrinter = nullptr;
}

bool CMainBoardSim::StartHttpsTunnel()
{
    // The device's web server runs on the main board; the module carries
    // the connections of its HTTPS port here unchanged (TLS included).
    std::string address = m_Settings.address;
    long port = 0;
    if (!m_Settings.webServer.empty()) {
        const size_t colon = m_Settings.webServer.rfind(':');
        address = colon == std::string::npos ? std::string() : m_Settings.webServer.substr(0, colon);
        if (address.empty() || !ToInt(m_Settings.webServer.substr(colon + 1), port) || port < 1 || port > 65535 ||
            Platform::inet_addr(address.c_str()) == Platform::INADDR_NONE) {
            Say("--web-server takes ADDRESS:PORT (an IPv4 address), not " + m_Settings.webServer);
            return false;
        }
    } else {
        m_WebServer = std::make_unique<CWebServer>();
        std::string error;
        const std::string page = "<!DOCTYPE html>\n<html><head><title>DARU simulated main board</title></head><body>\n"
                                 "<h1>DARU simulated main board</h1>\n<p>IED " + m_Device.GetIedName() + ", edition " +
                                 std::to_string(m_Device.GetEdition()) + ", module port " + m_Device.GetPortLetter() +
                                 "</p>\n</body></html>\n";
        if (!m_WebServer->Start(m_Settings.address, 0, page, error)) {
            Say("web server: " + error);
            return false;
        }
        port = m_WebServer->GetPort();
        Say("web server (HTTPS, a certificate made for this run) on " + address + ":" + std::to_string(port));
    }
    m_HttpRelay = std::make_unique<CHttpRelay>(address, static_cast<uint16_t>(port));
    if (!m_HttpRelay->Start(*m_Com)) {
        Say("cannot start the HTTPS tunnel's relay");
        return false;
    }
    Say("HTTPS tunnel: the module's connections go to " + address + ":" + std::to_string(port));
    return true;
}

bool CMainBoardSim::SetValue(const std::string& reference, const std::string& value, const char* why, bool quiet)
{
    std::lock_guard<std::mutex> lock(m_ModelLock);
    SDataAttribute* a = m_Device.Find(reference);
    if (a == nullptr) {
        Say("no data attribute " + reference);
        return false;
    }
    int32_t ord = 0;
    uint16_t quality = 0;
    if (a->bType == "Quality" ? !ParseQuality(value, quality)
                              : !Acceptable(a->bType, value) ||
                                    (a->bType == "Enum" && !m_Device.EnumOrd(a->enumType, value, ord))) {
        Say("value \"" + value + "\" does not fit " + a->reference + " (" + a->bType + ")");
        return false;
    }
    const uint64_t now = NowMs();
    if (a->bType == "Quality") {
        a->quality = quality;
        a->value = QualityText(quality);
    } else {
        a->value = value;
    }
    a->timeMs = now;
    // A change of a status or measured value or of its quality is the time
    // of its data object's (or sub-object's) t, reported with it.
    SDataAttribute* stamp = nullptr;
    if ((a->fc == "ST" || a->fc == "MX") && a->bType != "Timestamp") stamp = m_Device.TimeStampOf(*a);
    if (stamp != nullptr) stamp->timeMs = now;
    ++m_Changes;
    if (!quiet)
        Say("value " + a->reference + " [" + a->fc + "] = " + a->value + " (" + why + ", change " +
        std::to_string(m_Changes) + ")");
    if (m_Reports) m_Reports->ReportChanges({a, stamp});
    // A publication sends its members' values as they are now, the new t
    // with them.
    if (m_Goose) m_Goose->Changed(*a);
    return true;
}

void CMainBoardSim::DriverLoop()
{
    std::mt19937 random(12345);
    uint32_t shownMask = 0;
    while (!m_DriverStop) {
        // The walk of the start-up states, as the module's requests advance it.
        const uint32_t mask = m_Startup->GetStateMask();
        if (mask != shownMask) {
            Say("start-up server states now: " + CStartupServer::DescribeMask(mask));
            shownMask = mask;
        }
        m_Reports->Poll();
        m_Controls->Poll();
        std::vector<std::pair<std::string, double>> due;
        {
            std::lock_guard<std::mutex> lock(m_ModelLock);
            const uint64_t now = NowMs();
            for (auto& [reference, d] : m_Drivers) {
                if (now < d.nextMs) continue;
                // On the period's grid, so that short periods keep their
                // rate; a driver that fell behind by more than a period
                // starts again from now.
                d.nextMs = d.nextMs + static_cast<uint64_t>(d.periodMs) > now
                               ? d.nextMs + static_cast<uint64_t>(d.periodMs)
                               : now + static_cast<uint64_t>(d.periodMs);
                if (d.kind == SDriver::eRamp) {
                    d.value += d.step;
                } else {
                    std::uniform_real_distribution<double> delta(-d.step, d.step);
                    d.value = std::min(d.high, std::max(d.low, d.value + delta(random)));
                }
                due.emplace_back(reference, d.value);
            }
        }
        for (const auto& [reference, value] : due) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", value);
            SetValue(reference, text, "driven");
        }
        // Until the next driver is due, at most 20 ms (the start-up states,
        // the GIs asked for and the terminations are served in between).
        uint64_t wakeMs = NowMs() + 20;
        {
            std::lock_guard<std::mutex> lock(m_ModelLock);
            for (const auto& [reference, d] : m_Drivers) wakeMs = std::min(wakeMs, d.nextMs);
        }
        const uint64_t now = NowMs();
        if (wakeMs > now) std::this_thread::sleep_for(std::chrono::milliseconds(wakeMs - now));
    }
}

void CMainBoardSim::Flood(const std::string& reference, long count, long perSecond)
{
    const SDataAttribute* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_ModelLock);
        target = m_Device.Find(reference);
    }
    if (target == nullptr || (target->bType.rfind("FLOAT", 0) != 0 && target->bType.rfind("INT", 0) != 0)) {
        Say("no measured value " + reference);
        return;
    }
    const std::string ref = target->reference;
    Say("flood on " + ref + ": " + std::to_string(count) + " changes" +
        (perSecond > 0 ? " at " + std::to_string(perSecond) + " a second" : " as fast as they go"));
    if (m_Reports) m_Reports->SetQuiet(true);
    const auto start = std::chrono::steady_clock::now();
    for (long i = 1; i <= count; ++i) {
        if (perSecond > 0) {
            // Paced: change i is due at (i - 1) / perSecond after the start.
            const auto due = start + std::chrono::microseconds((i - 1) * 1000000LL / perSecond);
            if (std::chrono::steady_clock::now() < due) std::this_thread::sleep_until(due);
        }
        SetValue(ref, std::to_string(i), "flood", true);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (m_Reports) m_Reports->SetQuiet(false);
    char text[160];
    std::snprintf(text, sizeof text, "flood done: %ld changes of %s in %.1f ms (%.0f a second), last value %ld", count,
                  ref.c_str(), ms, ms > 0 ? count * 1000.0 / ms : 0.0, count);
    Say(text);
}

void CMainBoardSim::TimeCommand(const std::vector<std::string>& w)
{
    if (!m_TimeSync) {
        Say("time-sync sender is off (--time-sync-period 0)");
        return;
    }
    // The board's time stays within ten years of the real time.
    constexpr long kTenYearsMs = 10L * 366 * 24 * 3600 * 1000;
    long a = 0, b = 0;
    const std::string what = w.size() > 1 ? w[1] : std::string();
    if (w.size() == 1) {
        // state only
    } else if (what == "offset" && w.size() == 3 && ToInt(w[2], a) && a >= -kTenYearsMs && a <= kTenYearsMs) {
        m_TimeSync->SetOffsetMs(a);
        Say("time-sync: the board's time now runs " + w[2] + " ms from the real time");
    } else if (what == "period" && w.size() == 3 && ToInt(w[2], a) && a >= 10 && a <= 3600000) {
        m_TimeSync->SetPeriodMs(static_cast<int>(a));
        Say("time-sync: DtmSynctime2Com every " + w[2] + " ms");
    } else if (what == "zone" && w.size() >= 4 && ToInt(w[2], a) && ToInt(w[3], b) && a >= -1440 && a <= 1440 &&
               b >= -1440 && b <= 1440 && (w.size() < 5 || w[4] == "on" || w[4] == "off")) {
        m_TimeSync->SetZone(static_cast<int32_t>(a), static_cast<int32_t>(b), w.size() > 4 && w[4] == "on",
                            w.size() > 5 ? w[5] : std::string());
        Say("time-sync: zone " + w[2] + " min, daylight saving " + w[3] + " min, new parameters go out");
    } else if (what == "stop" || what == "start") {
        m_TimeSync->SetSending(what == "start");
        Say(what == "stop" ? "time-sync: no more DtmSynctime2Com" : "time-sync: DtmSynctime2Com resumed");
    } else {
        Say("wrong arguments for \"time\" (help lists the commands)");
        return;
    }
    Say("time-sync: " + m_TimeSync->Describe());
}

void CMainBoardSim::Show(const std::string& prefix)
{
    std::lock_guard<std::mutex> lock(m_ModelLock);
    size_t shown = 0;
    for (const SDataAttribute& a : m_Device.Attributes()) {
        if (a.reference.rfind(prefix, 0) != 0) continue;
        Say("  " + a.reference + " [" + a.fc + "] " + a.bType + " = " + a.value + "  path " + a.objectPath);
        ++shown;
    }
    Say(std::to_string(shown) + " data attributes");
}

bool CMainBoardSim::Execute(const std::string& line)
{
    const std::vector<std::string> w = Words(line);
    if (w.empty() || w[0][0] == '#') return true;
    const std::string& c = w[0];
    std::string reply;
    if (c == "quit" || c == "exit") return false;
    if (c == "help") {
        Say(Help());
    } else if (c == "set" && w.size() == 3) {
        SetValue(w[1], w[2], "set");
    } else if ((c == "ramp" || c == "walk") && w.size() == 5) {
        double a = 0, b = 0;
        long ms = 0;
        if (!ToDouble(w[2], a) || !ToDouble(w[3], b) || !ToInt(w[4], ms) || ms < 1 || ms > 3600000) {
            Say(c + " needs REF, two numbers and a period of 1 ms to an hour");
            return true;
        }
        SDataAttribute* target = m_Device.Find(w[1]);
        if (target == nullptr || (target->bType.rfind("FLOAT", 0) != 0 && target->bType.rfind("INT", 0) != 0)) {
            Say("no measured value " + w[1]);
            return true;
        }
        std::lock_guard<std::mutex> lock(m_ModelLock);
        SDriver d{c == "ramp" ? SDriver::eRamp : SDriver::eWalk, a, c == "ramp" ? b : b / 10, a - b, a + b,
                  static_cast<int>(ms), 0};
        m_Drivers[target->reference] = d;
        Say((c == "ramp" ? "ramp on " : "random walk on ") + target->reference + " every " + std::to_string(ms) +
            " ms");
    } else if (c == "flood" && (w.size() == 3 || w.size() == 4)) {
        long count = 0, perSecond = 0;
        if (!ToInt(w[2], count) || count < 1 || count > 1000000 ||
            (w.size() == 4 && (!ToInt(w[3], perSecond) || perSecond < 1 || perSecond > 10000000))) {
            Say("flood needs REF, a count of 1 to 1000000 and optionally changes a second (1 to 10000000)");
            return true;
        }
        Flood(w[1], count, perSecond);
    } else if (c == "stop" && w.size() == 2) {
        std::lock_guard<std::mutex> lock(m_ModelLock);
        if (w[1] == "all") {
            m_Drivers.clear();
        } else if (SDataAttribute* a = m_Device.Find(w[1])) {
            m_Drivers.erase(a->reference);
        }
        Say("stopped " + w[1]);
    } else if (c == "trip") {
        std::string breaker;
        for (const SDataObject& o : m_Device.Objects()) {
            const bool isXcbr = o.reference.find("/XCBR") != std::string::npos ||
                                (w.size() > 1 && o.reference.find("/" + w[1] + ".") != std::string::npos);
            if (isXcbr && o.reference.size() > 4 && o.reference.compare(o.reference.size() - 4, 4, ".Pos") == 0 &&
                (w.size() < 2 || o.reference.find("/" + w[1] + ".") != std::string::npos)) {
                breaker = o.reference;
                break;
            }
        }
        if (breaker.empty()) {
            Say("no breaker position to trip");
        } else {
            Say("trip: opening " + breaker);
            SetValue(breaker + ".stVal", "off", "trip");
        }
    } else if (!(m_Acsi && m_Startup && m_Controls && m_Com && m_Sessions) &&
               (c == "refuse-next" || c == "fail-next-termination" || c == "delay" || c == "drop" || c == "close" || c == "restart" ||
                c == "fallback" || c == "silent" || c == "answer" || c == "states" || c == "fault" ||
                c == "stall" || c == "handshake" || c == "error" || c == "sg")) {
        Say("\"" + c + "\" needs the servers, which are not running");
    } else if (c == "sg" && w.size() == 3) {
        long group = 0;
        std::string text = "sg needs LD and a group number";
        if (m_Model && ToInt(w[2], group)) m_Model->ActivateGroup(w[1], group, text);
        Say(text);
    } else if (c == "refuse-next" || c == "fail-next-termination") {
        const bool refuse = c == "refuse-next";
        long cause = refuse ? CControls::eBlockedByProcess : CControls::eTimeLimitOver;
        if (w.size() > 1 && (!ToInt(w[1], cause) || !CControls::IsRefusalCause(cause))) {
            Say(c + " takes an IEC 61850-7-2 AddCause from 0 to 27 other than 25 (none)");
            return true;
        }
        const int32_t code = CControls::BoardAddCause(static_cast<int32_t>(cause));
        if (refuse) m_Controls->RefuseNext(static_cast<int32_t>(cause));
        else m_Controls->FailNextTermination(static_cast<int32_t>(cause));
        Say(std::string(refuse ? "the next control is refused" : "the next command termination is negative") +
            " with AddCause " + std::to_string(cause) + " (board code " + std::to_string(code) + ")");
    } else if (c == "delay" && w.size() >= 2) {
        m_Acsi->ApplyCommand("fault delay " + w[1] + (w.size() > 2 ? " " + w[2] : ""), reply);
        Say("answers delayed by " + w[1] + " ms: " + reply);
    } else if (c == "drop") {
        m_Acsi->ApplyCommand("fault drop" + (w.size() > 1 ? " " + w[1] : std::string()), reply);
        Say("answers dropped: " + reply);
    } else if (c == "close") {
        m_Acsi->CloseConnection();
        Say("ComLink connection closed");
    } else if (c == "restart") {
        // The main board starts again: links dropped, the walk from the start.
        m_Acsi->CloseConnection();
        m_Com->Disconnect();
        m_Startup->SetStateMask(0);
        Say("restart: ComLink and ComMessages dropped, start-up states cleared");
    } else if (c == "fallback") {
        m_Startup->ForceFallback();
        Say("FORCE_COM_FALLBACK set in the start-up states");
    } else if (c == "silent" || c == "answer") {
        m_Startup->SetSilent(c == "silent");
        Say(c == "silent" ? "start-up server silent" : "start-up server answering");
    } else if (c == "time") {
        TimeCommand(w);
    } else if (c == "states") {
        Say("server states: " + CStartupServer::DescribeMask(m_Startup->GetStateMask()));
        Say("module states: " + CStartupServer::DescribeMask(m_Startup->GetModuleStateMask()));
        Say(std::string("ComLink ") + (m_Acsi->IsConnected() ? "connected" : "not connected") + ", ComMessages " +
            (m_Com->IsConnected() ? "connected" : "not connected") + ", sessions " +
            std::to_string(m_Sessions->Count()));
        for (const std::string& l : m_Sessions->Describe()) Say("session " + l);
        std::string gis;
        for (const auto& r : CConfigPublisher::InternalReports())
            gis += std::string(gis.empty() ? "" : ", ") + r.name + " " + std::to_string(m_Reports ? m_Reports->GiRequests(r.name) : 0);
        Say("general interrogations asked for: " + gis);
    } else if (c == "files") {
        for (const std::string& l : m_Publisher.GetLines()) Say(l);
    } else if (c == "show") {
        Show(w.size() > 1 ? w[1] : std::string());
    } else if (c == "fault" || c == "stall" || c == "handshake" || c == "error") {
        Say((m_Acsi->ApplyCommand(line, reply) ? "acsi: " : "acsi refused: ") + reply);
    } else if (c == "delay" || c == "set" || c == "ramp" || c == "walk" || c == "stop" || c == "flood" || c == "sg") {
        Say("wrong arguments for \"" + c + "\" (help lists the commands)");
    } else {
        Say("unknown command \"" + c + "\" (help lists the commands)");
    }
    return true;
}

}  // namespace MainBoard
