#include "CTofWriter.h"

#include <cstdio>
#include <new>

#include "CBaseDclHeader.h"
#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CParserController.h"
#include "CStringIdConverter.h"
#include "CTofDeviceInfo.h"
#include "CTofDoubleVal.h"
#include "CTofFloatVal.h"
#include "CTofInt32Val.h"
#include "CTofInt64Val.h"
#include "CTofProcess.h"
#include "CTofStartTime.h"
#include "CTofStopTime.h"
#include "CTofStringVal.h"
#include "CTofTOF.h"
#include "CTofTask.h"
#include "CTofTcfFile.h"
#include "CTofTraceMsg.h"
#include "CTofTraceMsgData.h"
#include "CTofTraceSession.h"
#include "CTofUint32Val.h"
#include "CTofUint64Val.h"
#include "STraceMsg.h"
#include "TraceReport.h"
#include "XclError.h"

using namespace Orvanta::Korvelan::Scl;

namespace ServiceSystem {

namespace {
struct SComponent {
    const char* name;
    int32_t stringId;
    const char* file;
};
const SComponent kComponents[] = {
    {"COM1", 90, "/main/hd2/trace/COM1.tof"},
    {"COM2", 91, "/main/hd2/trace/COM2.tof"},
    {"COM3", 92, "/main/hd2/trace/COM3.tof"},
    {"COM4", 93, "/main/hd2/trace/COM4.tof"},
    {"Mainboard", 387, "/dynfs/hd2/trace/Main.tof"},
    {"unknown", 387, "/dynfs/hd2/trace/Main.tof"},
};
constexpr int32_t kStringIdDcl = 2035;
constexpr int32_t kStringIdDevice = 144;
constexpr uint32_t kToolVersion = 4711;

int32_t StringId(const std::string& text)
{
    CStringIdConverter* converter = CStringIdConverter::GetInstance();
    return converter != nullptr ? converter->GetSclStringId(text.c_str()) : 0;
}

uint32_t VersionOf(uint32_t toolVersion)
{
    // 10100 -> "V01.01.00"
    char text[16];
    std::snprintf(text, sizeof text, "V%02u.%02u.%02u", (toolVersion / 10000) % 100, (toolVersion / 100) % 100,
                  toolVersion % 100);
    uint32_t v = 0;
    CParserController::TryStringToSclVersion(text, v);
    return v;
}

void SetNamespaceAttribute(CNode* node, const char* attribute, const std::string& value)
{
    CNameIdConverter* names = CNameIdConverter::GetInstance();
    if (names == nullptr)
        return;
    const uint16_t id = names->GetNewNameId(attribute);
    if (id != 0)
        node->SetAttributeValue(id, tVariant(value), false, false);
}
} // namespace

CTofWriter::CTofWriter() { SetModuleLocation(5); }

CTofWriter::~CTofWriter()
{
    CTraceLockGuard lock(m_Lock);
    DropDocument();
}

void CTofWriter::SetModuleLocation(int32_t location)
{
    CTraceLockGuard lock(m_Lock);
    if (location < 0 || location > 5)
        location = 5;
    m_Location = location;
    m_TofFileName = kComponents[location].file;
    m_ComponentStringId = kComponents[location].stringId;
}

const char* CTofWriter::GetComponentName() const { return kComponents[m_Location].name; }

void CTofWriter::SetDeviceInfo(const std::string& name, const std::string& type, const std::string& id)
{
    CTraceLockGuard lock(m_Lock);
    m_DeviceName = name;
    m_DeviceType = type;
    m_DeviceId = id;
}

void CTofWriter::ResetSettings()
{
    CTraceLockGuard lock(m_Lock);
    m_MaxSize = kDefaultMaxSize;
    m_FunctionInfo = false;
    m_DeviceName.clear();
    m_DeviceType.clear();
    m_DeviceId.clear();
}

bool CTofWriter::FileExists()
{
    CTraceLockGuard lock(m_Lock);
    return !m_TofFileName.empty() && TraceFileExists(m_TofFileName.c_str());
}

void CTofWriter::DropDocument()
{
    if (m_Document != nullptr) {
        if (m_FileOpen)
            m_Document->CloseFile();
        delete m_Document;
    }
    m_Document = nullptr;
    m_Session = nullptr;
    m_TraceMsg = nullptr;
    m_FileOpen = false;
}

bool CTofWriter::IsOpen()
{
    CTraceLockGuard lock(m_Lock);
    return m_FileOpen;
}

bool CTofWriter::Create()
{
    CTraceLockGuard lock(m_Lock);
    // A document left by an activation that failed before its file was
    // written would get a second header: the new session starts afresh.
    if (m_Document != nullptr && !m_FileOpen)
        DropDocument();
    if (m_Document == nullptr) {
        m_Document = new CDocument();
        m_Session = nullptr;
        m_TraceMsg = nullptr;
        m_FileOpen = false;
    }
    if (m_Document == nullptr)
        return false;
    if (m_Session != nullptr)
        return true;
    auto* root = dynamic_cast<CTofTOF*>(m_Document->CreateElementChildByNameId(CTofTOF::kNameId, nullptr, -1, false));
    if (root == nullptr)
        return false;
    root->SetXmlLanguage(kStringIdDcl);
    root->SetXmlLanguageVersion(VersionOf(GetXclToolVersion()));
    const char* uri = CParserController::GetNamespaceUri("tof");
    const std::string tofUri = uri != nullptr ? uri : "";
    SetNamespaceAttribute(root, "xsi:schemaLocation", tofUri + " KOR5_TOF.xsd");
    SetNamespaceAttribute(root, "xmlns:tof", tofUri);
    SetNamespaceAttribute(root, "xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    if (CBaseDclHeader* header = root->CreateBaseDclHeader()) {
        header->SetToolName(kStringIdDevice);
        header->SetToolVersion(kToolVersion);
    }
    m_Session = root->CreateTraceSession();
    return m_Session != nullptr;
}

bool CTofWriter::WriteSessionHeader()
{
    CTraceLockGuard lock(m_Lock);
    if (m_Session == nullptr)
        return false;
    if (CTofDeviceInfo* info = m_Session->CreateDeviceInfo()) {
        info->SetDeviceName(StringId(m_DeviceName));
        info->SetDeviceType(StringId(m_DeviceType));
        info->SetDeviceId(StringId(m_DeviceId));
        info->SetHwComponentPos(m_ComponentStringId);
    }
    if (CTofTcfFile* tcf = m_Session->CreateTcfFile()) {
        tcf->SetTcfFileName(StringId(kTcfFileName));
        tcf->SetTcfSchemaVersion(2);
        tcf->SetTcfFileVersion(3);
    }
    if (CTofStartTime* start = m_Session->CreateStartTime())
        start->SetValue(TraceTimeNow());
    return true;
}

bool CTofWriter::WriteTaskList()
{
    CTraceLockGuard lock(m_Lock);
    if (m_Document == nullptr || m_Session == nullptr) {
        TraceConsole("Error: Session==NULL\n");
        return false;
    }
    std::vector<STaskListRecord> records;
    if (!TraceReadTaskList(records)) {
        TraceConsole("Error: dataMsgQ.Init\n");
        return false;
    }
    CTofProcess* process = nullptr;
    for (const auto& r : records) {
        if (r.processId > 0) {
            process = m_Session->CreateProcess();
            if (process != nullptr) {
                process->SetProcName(r.name);
                process->SetProcId(static_cast<uint32_t>(r.processId));
                process->SetProcState(StringId(r.state));
            }
        } else if (process != nullptr) {
            if (CTofTask* task = process->CreateTask()) {
                task->SetTaskID(r.processId == -1 ? r.taskId : 0);
                task->SetTaskName(r.name);
                task->SetTaskState(StringId(r.state));
            }
        }
    }
    if (m_Document->WriteDclFile(m_TofFileName, false) != 0) {
        TraceConsole("Error: writing Bim TOF\n");
        m_FileOpen = true;
        DropDocument();
        return false;
    }
    m_FileOpen = true;
    m_Document->FlushFile();
    m_TraceMsg = m_Session->CreateTraceMsg();
    return true;
}

bool CTofWriter::IsFull()
{
    CTraceLockGuard lock(m_Lock);
    return m_Document == nullptr || (m_FileOpen && m_Document->GetFileSize() >= m_MaxSize);
}

void CTofWriter::WriteMessage(const STraceMsg& message)
{
    message.Print();
    CTraceLockGuard lock(m_Lock);
    if (m_TraceMsg == nullptr || !m_FileOpen)
        return;
    m_TraceMsg->SetTracePointID(static_cast<uint16_t>(message.m_TraceId));
    m_TraceMsg->SetTimeStamp(message.m_TimeStamp);
    m_TraceMsg->SetTaskID(static_cast<uint32_t>(message.m_TaskId));
    CTofTraceMsgData* data = nullptr;
    if (m_FunctionInfo || message.m_ArgCount > 0) {
        data = m_TraceMsg->CreateTraceMsgData();
        if (data != nullptr) {
            if (m_FunctionInfo)
                data->SetFunctionName(message.m_Location);
            if (message.m_IsText) {
                if (CTofStringVal* v = data->CreateStringVal())
                    v->SetValue(message.m_Text);
            } else {
                for (uint32_t i = 0; i < message.m_ArgCount && i < STraceMsg::kMaxArgs; ++i) {
                    switch (message.m_Args[i].type) {
                    case eArgInt32:
                        if (auto* v = data->CreateInt32Val()) v->SetValue(message.ArgInt32(i));
                        break;
                    case eArgUInt32:
                        if (auto* v = data->CreateUint32Val()) v->SetValue(message.ArgUInt32(i));
                        break;
                    case eArgDouble:
                        if (auto* v = data->CreateDoubleVal()) v->SetValue(message.ArgDouble(i));
                        break;
                    case eArgFloat:
                        if (auto* v = data->CreateFloatVal()) v->SetValue(message.ArgFloat(i));
                        break;
                    case eArgInt64:
                        if (auto* v = data->CreateInt64Val()) v->SetValue(static_cast<int64_t>(message.m_Args[i].value));
                        break;
                    case eArgUInt64:
                        if (auto* v = data->CreateUint64Val()) v->SetValue(message.m_Args[i].value);
                        break;
                    default:
                        CallError(2067, 0, 100, "Unknow variable type in Trace output message.");
                        break;
                    }
                }
            }
        }
    }
    m_Document->AppendNode(m_TraceMsg);
    m_Document->FlushFile();
    if (data != nullptr)
        m_TraceMsg->DeleteChildNode(data);
}

void CTofWriter::Close()
{
    CTraceLockGuard lock(m_Lock);
    if (m_Document == nullptr)
        return;
    if (m_Session != nullptr && m_FileOpen) {
        if (CTofStopTime* stop = m_Session->CreateStopTime()) {
            stop->SetValue(TraceTimeNow());
            m_Document->AppendNode(stop);
            m_Document->FlushFile();
        }
    }
    DropDocument();
}

} // namespace ServiceSystem
