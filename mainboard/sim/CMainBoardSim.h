#pragma once
// The simulated main board as one object: reads the device's SCL file,
// publishes the module's configuration files, runs the start-up server
// (RUNUP, NFSREADY, DCFPARSED, RUNNING), the ComMessages end with the
// string-id master and the session manager, and the ComLink ACSI server
// over a live data model of the device. Driven by text commands, one per
// line (see Help()); every action prints a readable line.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CConfigPublisher.h"
#include "CSclDevice.h"

namespace MainBoard {

class CAcsiModel;
class CAcsiServer;
class CControls;
class CGoosePublications;
class CHttpRelay;
class CInternalReports;
class CMainBoardComServer;
class CMainBoardSessions;
class CStartupServer;
class CStringIdMaster;
class CTimeSyncSender;
class CWebServer;

struct SSimSettings {
    std::string sclFile, iedName;
    std::string accessPoint;  // the server access point to serve; empty: the only (first) one
    std::string port = "F";   // the module's location: it names the files and accessPointName
    std::string address = "127.0.0.2", moduleAddress = "127.0.0.1";
    std::string moduleType = "SIM-PCB";
    uint32_t deviceMode = 3;  // process mode
    // Mode parameter 1 of the registration reply (1: the module empties its
    // logs but the Security log, 6: every log; 0: none).
    uint32_t modeParameter1 = 0;
    uint16_t acsiPort = 50016, comPort = 11222;
    // Fault records "rec<N>.cfg"/".dat" served to the module; empty: none.
    std::string recordDirectory;
    std::string runDirectory;  // the module's run directory (host path)
    bool withoutProtocols = false;  // ComObj without protocol objects
    std::vector<std::pair<std::string, std::string>> protocols;  // further ComObj protocols: name, Allocated
    int timeSyncPeriodMs = 1000;    // the time-sync sender's period; 0: no sender
    // The web server behind the module's HTTPS tunnel, "ADDRESS:PORT";
    // empty: the board's own (HTTPS on a free port of its address).
    std::string webServer;
};

class CMainBoardSim {
public:
    using TPrinter = std::function<void(const std::string& line)>;

    explicit CMainBoardSim(TPrinter printer);
    ~CMainBoardSim();
    CMainBoardSim(const CMainBoardSim&) = delete;
    CMainBoardSim& operator=(const CMainBoardSim&) = delete;

    // Reads the device and publishes its files; false (reason printed) when
    // the file cannot be served or a file cannot be written.
    bool Prepare(const SSimSettings& settings);
    // Starts the servers; false when a port cannot be bound.
    bool Start();
    void Stop();

    // One command line; false for "quit".
    bool Execute(const std::string& line);
    static const char* Help();

    CSclDevice& Device() { return m_Device; }

    // A quality as its 16-bit word in hex ("0040", "0x4000"; the standard's
    // first bit is bit 15) or by names joined with '+' or ',' ("good",
    // "invalid+test", "questionable,oldData"; validity is one field, the
    // last named holds); false for anything else.
    static bool ParseQuality(const std::string& text, uint16_t& out);
    // The left-out lines counted by what they name ("2 logical nodes, 1 data
    // set member"), in a fixed order of kinds; empty for none.
    static std::string CountLeftOut(const std::vector<std::string>& lines);

private:
    void Say(const std::string& line);
    // The web server (unless --web-server names one) and the relay to it.
    bool StartHttpsTunnel();
    // quiet: no console line for the change (a flood says what it did once).
    bool SetValue(const std::string& reference, const std::string& value, const char* why, bool quiet = false);
    void DriverLoop();
    // Changes a measured value count times (to 1, 2, ... count), as fast as
    // the ComLink takes the reports or at perSecond changes a second.
    void Flood(const std::string& reference, long count, long perSecond);
    void Show(const std::string& prefix);
    void TimeCommand(const std::vector<std::string>& words);

    struct SDriver {
        enum EKind { eRamp, eWalk } kind;
        double value, step, low, high;
        int periodMs;
        uint64_t nextMs;
    };

    TPrinter m_Printer;
    SSimSettings m_Settings;
    CSclDevice m_Device;
    CConfigPublisher m_Publisher;
    std::unique_ptr<CStartupServer> m_Startup;
    std::unique_ptr<CMainBoardComServer> m_Com;
    CStringIdMaster* m_StringIds = nullptr;  // the process's master, kept for the process
    std::unique_ptr<CMainBoardSessions> m_Sessions;
    std::unique_ptr<CAcsiServer> m_Acsi;
    std::unique_ptr<CInternalReports> m_Reports;
    std::unique_ptr<CControls> m_Controls;
    std::unique_ptr<CAcsiModel> m_Model;
    std::unique_ptr<CGoosePublications> m_Goose;  // the module's GOOSE data blocks
    uint32_t m_CompKey = 0;
    std::unique_ptr<CTimeSyncSender> m_TimeSync;
    std::unique_ptr<CWebServer> m_WebServer;  // the board's own, unless --web-server
    std::unique_ptr<CHttpRelay> m_HttpRelay;  // the tunnel's end: ComMessages handler type 1
    std::mutex m_ModelLock;
    std::map<std::string, SDriver> m_Drivers;
    std::atomic<bool> m_DriverStop{false};
    std::thread m_DriverThread;
    uint32_t m_Changes = 0;
};

}  // namespace MainBoard
