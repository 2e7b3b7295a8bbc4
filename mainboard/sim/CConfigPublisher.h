#pragma once
// Builds and publishes the configuration files the module reads after
// DCFPARSED, from the device read from its SCL file, with the project's own
// builders and writers: DttDB.bin and ETDB.bin (data type tree builder),
// the IEC8ParDB file (object-directory builder), the ComObj settings file
// (ComObj writer), the ParDB protocol mapping and trace.tcf (Dcl writer).
// Paths are module paths: the process's host binding maps them below the
// run directory the module uses.
#include <cstdint>
#include <string>
#include <vector>

namespace MainBoard {

class CSclDevice;

struct SPublishSettings {
    std::string moduleType = "SIM-PCB";  // the host's board type (record 7)
    std::string moduleAddress = "127.0.0.1";
    uint32_t compKey = 0;
    bool withoutProtocols = false;  // leave the protocol objects out of ComObj
    // Further protocol objects by their ProtName, with their "Allocated"
    // value ("1": launched at start; anything else: skipped).
    std::vector<std::pair<std::string, std::string>> protocols;
};

// The module paths of the files a port letter's module reads.
struct SConfigFiles {
    std::string dttDb, etDb, comObj, parDb, iec8ParDb, traceTcf;
    static SConfigFiles ForPort(const std::string& letter);
};

class CConfigPublisher {
public:
    // Writes every file; false with the reason of the first failure.
    bool Publish(CSclDevice& device, const SPublishSettings& settings, std::string& error);
    // What was written, one readable line each.
    const std::vector<std::string>& GetLines() const { return m_Lines; }
    const SConfigFiles& GetFiles() const { return m_Files; }
    // What the build left out and what it added, one readable line each.
    const std::vector<std::string>& GetLeftOut() const { return m_LeftOut; }

    // The six internal report control blocks of the module's MMS server:
    // name and object path.
    struct SInternalReport {
        const char* name;
        const char* path;
        const char* fcs;  // functional constraints it reports
    };
    static const std::vector<SInternalReport>& InternalReports();
    // Object paths of the main board's own module objects.
    static constexpr const char* kRdyPath = "900/1";
    static constexpr const char* kChannelHealthPath = "900/2";
    static constexpr const char* kProtocolHealthPath = "900/3";
    static constexpr const char* kNamPltPath = "900/4";
    static constexpr const char* kChLivPath = "900/5";

private:
    bool WriteComObj(CSclDevice& device, const SPublishSettings& settings, std::string& error);
    bool WriteParDb(const SPublishSettings& settings, std::string& error);
    bool WriteTraceTcf(std::string& error);

    SConfigFiles m_Files;
    std::vector<std::string> m_Lines;
    std::vector<std::string> m_LeftOut;
};

}  // namespace MainBoard
