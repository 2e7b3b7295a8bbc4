#pragma once
// Writer of the trace output file (a binary Dcl document of the tof
// namespace): "/main/hd2/trace/COM1.tof" to "COM4.tof" by module location
// 0 to 3, "/dynfs/hd2/trace/Main.tof" otherwise.
//
// The trace task writes messages while the service task creates and closes
// the session: every operation takes the writer's lock, so a message is
// never appended to a document that is being closed.
#include <cstdint>
#include <string>

#include "TraceOs.h"

namespace Orvanta::Korvelan::Scl {
class CDocument;
class CTofTraceSession;
class CTofTraceMsg;
} // namespace Orvanta::Korvelan::Scl

namespace ServiceSystem {

struct STraceMsg;

class CTofWriter {
public:
    static constexpr uint32_t kDefaultMaxSize = 65535;
    static constexpr const char* kTcfFileName = "/main/hd2/trace/trace.tcf";

    CTofWriter();
    ~CTofWriter();
    CTofWriter(const CTofWriter&) = delete;
    CTofWriter& operator=(const CTofWriter&) = delete;

    // Chooses the file, the component string id and the component name.
    void SetModuleLocation(int32_t location);
    int32_t GetModuleLocation() const { return m_Location; }
    const std::string& GetTofFileName() const { return m_TofFileName; }
    const char* GetComponentName() const;
    int32_t GetComponentStringId() const { return m_ComponentStringId; }

    // Settings taken from the trace configuration file.
    void SetDeviceInfo(const std::string& name, const std::string& type, const std::string& id);
    void SetFunctionInfo(bool on) { m_FunctionInfo = on; }
    bool GetFunctionInfo() const { return m_FunctionInfo; }
    void SetMaxSize(uint32_t bytes) { m_MaxSize = bytes != 0 ? bytes : kDefaultMaxSize; }
    uint32_t GetMaxSize() const { return m_MaxSize; }
    void ResetSettings();

    bool FileExists();
    bool Create();
    bool WriteSessionHeader();
    bool WriteTaskList();
    bool IsFull();
    void WriteMessage(const STraceMsg& message);
    void Close();
    bool IsOpen();

private:
    void DropDocument();

    CTraceMutex m_Lock;
    uint32_t m_MaxSize = kDefaultMaxSize;
    std::string m_DeviceName, m_DeviceType, m_DeviceId;
    bool m_FunctionInfo = false;
    int32_t m_Location = 5;
    std::string m_TofFileName;
    int32_t m_ComponentStringId = 387;
    Orvanta::Korvelan::Scl::CDocument* m_Document = nullptr;
    Orvanta::Korvelan::Scl::CTofTraceSession* m_Session = nullptr;
    Orvanta::Korvelan::Scl::CTofTraceMsg* m_TraceMsg = nullptr;
    bool m_FileOpen = false;
};

} // namespace ServiceSystem
