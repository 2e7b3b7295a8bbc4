#include "CAcsiModel.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "CAcsiServer.h"
#include "CControlBlocks.h"
#include "CInternalReports.h"
#include "CLogBodies.h"
#include "CNode.h"
#include "CNumIdPath.h"
#include "CReqBuffer.h"
#include "CRespBuffer.h"
#include "CStringIdConverter.h"
#include "CDTT_ValueContainer.h"
#include "DttRecords.h"
#include "SimBodies.h"

using namespace Orvanta::Korvelan::Scl;

namespace MainBoard {
namespace {

constexpr uint8_t kErrNoInstance = 1;
constexpr uint8_t kErrAccessViolation = 3;
constexpr uint8_t kErrNotInThisState = 4;
constexpr uint8_t kErrBadParameter = 5;
constexpr uint8_t kErrLockedByOtherClient = 8;
constexpr uint8_t kErrTypeConflict = 10;

uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Seconds in the high word, the 24-bit fraction above the quality byte.
CUtcTimeStamp StampOf(uint64_t ms)
{
    const uint32_t fraction = static_cast<uint32_t>(((ms % 1000) << 24) / 1000);
    return CUtcTimeStamp(fraction << 8, static_cast<uint32_t>(ms / 1000));
}

std::vector<uint8_t> PathOf(const std::string& text) { return PathBytes(CNumIdPath(text.c_str()).GetCompressedPath()); }

template <class T>
bool ReadRequest(const std::vector<uint8_t>& telegram, T& request)
{
    int position = static_cast<int>(kAcsiHeaderSize);
    return telegram.size() >= kAcsiHeaderSize &&
           request.Read(telegram.data(), static_cast<int>(telegram.size()), &position) == 0;
}

template <class T>
bool Answer(T& response, std::vector<uint8_t>& body, uint8_t& error)
{
    body = SerialiseBody(response);
    if (body.empty()) error = kErrBadParameter;
    return !body.empty();
}

bool Refuse(uint8_t code, uint8_t& error)
{
    error = code;
    return false;
}

// A written value's datum reference and bytes.
bool Unpack(const FirmwareBase::IDTT_Container* value, tBinDataVarLength& path, void*& data, uint32_t& size)
{
    return value != nullptr && value->GetPath(path) == 0 && value->GetDataPtr(&data) == 0 && value->GetSize(size) == 0;
}

int32_t FcId(const char* fc) { return CStringIdConverter::GetInstance()->GetSclStringIdFromString(fc); }

// A setting of the groups: FC SG, or SE where the file declares only the
// editable view of it (tools do), which is the same setting.
bool IsGroupSetting(const std::string& fc) { return fc == "SG" || fc == "SE"; }

// The path of a child element of an LN0: its cif:aomPath, else the node's
// path and the element's position among the node's children.
std::string ChildPath(const SLogicalNode& ln, const CNode* child)
{
    const std::string own = CSclDevice::AomPathOf(child);
    return own.empty() ? ln.path + "/" + std::to_string(child->GetIndexInParent() + 1) : own;
}

}  // namespace

CAcsiModel::CAcsiModel(CSclDevice& device, std::mutex& modelLock, TSetValue setValue, TPrinter printer,
                       TSessionName sessionName)
    : m_Device(device), m_ModelLock(modelLock), m_SetValue(std::move(setValue)), m_Printer(std::move(printer)),
      m_SessionName(std::move(sessionName))
{
    Collect();
}

void CAcsiModel::Collect()
{
    std::lock_guard<std::mutex> modelLock(m_ModelLock);
    const std::vector<SDataAttribute>& attributes = m_Device.Attributes();
    for (size_t i = 0; i < attributes.size(); ++i) m_ByDatum[CInternalReports::DataReference(attributes[i])] = i;
    const std::string ied = m_Device.GetIedName();
    for (const SLogicalNode& ln : m_Device.LogicalNodes()) {
        if (ln.node == nullptr || ln.node->GetElementNameString() != "LN0") continue;
        for (int c = 0; c < ln.node->GetChildCount(); ++c) {
            CNode* child = ln.node->GetChild(c);
            if (child == nullptr) continue;
            const std::string element = child->GetElementNameString();
            if (element == "SettingControl") {
                SSettingControl control;
                control.groups.ldName = ln.ldName;
                control.groups.path = ChildPath(ln, child);
                const long count = std::strtol(CSclDevice::AttributeOf(child, "numOfSGs").c_str(), nullptr, 10);
                const long active = std::strtol(CSclDevice::AttributeOf(child, "actSG").c_str(), nullptr, 10);
                control.groups.numOfSG = static_cast<uint8_t>(std::clamp(count, 1L, 255L));
                control.groups.actSG = static_cast<uint8_t>(std::clamp(active, 1L, long{control.groups.numOfSG}));
                control.groups.lastActivationMs = NowMs();
                std::map<size_t, std::string> initial;
                for (size_t i = 0; i < attributes.size(); ++i) {
                    if (IsGroupSetting(attributes[i].fc) && attributes[i].reference.rfind(ln.ldName + "/", 0) == 0) {
                        control.attributes.push_back(i);
                        initial[i] = attributes[i].value;
                    }
                }
                control.values.assign(control.groups.numOfSG, initial);
                m_Controls.push_back(std::move(control));
            } else if (element == "DataSet") {
                SDataSet set;
                set.ldName = ln.ldName;
                set.name = CSclDevice::AttributeOf(child, "name");
                set.path = ChildPath(ln, child);
                for (int f = 0; f < child->GetChildCount(); ++f) {
                    CNode* fcda = child->GetChild(f);
                    if (fcda == nullptr || fcda->GetElementNameString() != "FCDA") continue;
                    auto attr = [fcda](const char* name) { return CSclDevice::AttributeOf(fcda, name); };
                    const std::string ld = attr("ldInst").empty() ? ln.ldName : ied + attr("ldInst");
                    std::string reference = ld + "/" + attr("prefix") + attr("lnClass") + attr("lnInst") + "." +
                                            attr("doName");
                    if (!attr("daName").empty()) reference += "." + attr("daName");
                    set.members.emplace_back(reference, attr("fc"));
                }
                m_DataSets.push_back(std::move(set));
            }
        }
    }
}

void CAcsiModel::SetRecordDirectory(const std::string& directory)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_RecordDirectory = directory;
}

std::vector<CAcsiModel::SGroups> CAcsiModel::SettingGroups()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<SGroups> out;
    for (const SSettingControl& c : m_Controls) out.push_back(c.groups);
    return out;
}

std::string CAcsiModel::DataSetPath(const std::string& lnReference, const std::string& name) const
{
    for (const SDataSet& d : m_DataSets) {
        if (d.name == name && lnReference.rfind(d.ldName + "/", 0) == 0) return d.path;
    }
    return {};
}

void CAcsiModel::On(CAcsiServer& server, uint16_t code, TAnswer answer)
{
    server.SetHandler(code, [answer = std::move(answer)](const CAcsiServer::SRequest& request, uint16_t&,
                                                         std::vector<uint8_t>& body, uint8_t& error) {
        return answer(request.telegram, body, error);
    });
}

void CAcsiModel::OnSession(CAcsiServer& server, uint16_t code, TSessionAnswer answer)
{
    server.SetHandler(code, [answer = std::move(answer)](const CAcsiServer::SRequest& request, uint16_t&,
                                                         std::vector<uint8_t>& body, uint8_t& error) {
        return answer(request.telegram, request.header.sessionId, body, error);
    });
}

void CAcsiModel::Install(CAcsiServer& server)
{
    using namespace std::placeholders;
    OnSession(server, 8, std::bind(&CAcsiModel::SetDataValues, this, _1, _2, _3, _4));
    On(server, 10, std::bind(&CAcsiModel::GetDataDefinition, this, _1, _2, _3));
    On(server, 11, std::bind(&CAcsiModel::GetDataSetValues, this, _1, _2, _3));
    On(server, 14, std::bind(&CAcsiModel::DeleteDataSet, this, _1, _2, _3));
    OnSession(server, 16, std::bind(&CAcsiModel::SelectGroup, this, true, _1, _2, _3, _4));
    OnSession(server, 17, std::bind(&CAcsiModel::SelectGroup, this, false, _1, _2, _3, _4));
    OnSession(server, 18, std::bind(&CAcsiModel::SetSgValues, this, _1, _2, _3, _4));
    OnSession(server, 19, std::bind(&CAcsiModel::EndEdit, this, true, _1, _2, _3, _4));
    OnSession(server, 56, std::bind(&CAcsiModel::EndEdit, this, false, _1, _2, _3, _4));
    On(server, 20, std::bind(&CAcsiModel::GetSgValues, this, _1, _2, _3));
    On(server, 21, std::bind(&CAcsiModel::GetSgcbValues, this, _1, _2, _3));
    On(server, 32, std::bind(&CAcsiModel::GetLogStatusValues, this, _1, _2, _3));
    On(server, 36, std::bind(&CAcsiModel::GetGoCbValues, this, _1, _2, _3));
    On(server, 37, std::bind(&CAcsiModel::SetGoCbValues, this, _1, _2, _3));
    // The main board's logs hold nothing here: clearing them succeeds.
    for (uint16_t code : {uint16_t{41}, uint16_t{63}}) {
        On(server, code, [](const std::vector<uint8_t>&, std::vector<uint8_t>& body, uint8_t& error) {
            IEC61850::CRespBuffer success;
            return Answer(success, body, error);
        });
    }
    // The answer type comes from the service table, as for every service.
    server.SetHandler(55, [this](const CAcsiServer::SRequest&, uint16_t&, std::vector<uint8_t>& body, uint8_t&) {
        return GetRecordDirectory(body);
    });
}

void CAcsiModel::SetGoEnaAccess(TGoEnaGet get, TGoEnaSet set)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_GoEnaGet = std::move(get);
    m_GoEnaSet = std::move(set);
}

bool CAcsiModel::GetGoCbValues(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error)
{
    IEC61850::CRwObjRef_FC request;
    if (!ReadRequest(telegram, request)) return Refuse(kErrTypeConflict, error);
    TGoEnaGet get;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        get = m_GoEnaGet;
    }
    const std::vector<uint8_t> path = PathBytes(request.GetObjectReference());
    const int enabled = get ? get(path) : -1;
    if (enabled < 0) {
        m_Printer("acsi: GetGoCBValues " + CNumIdPath(request.GetObjectReference()).ToString() +
                  " (no GOOSE control block) refused");
        return Refuse(kErrAccessViolation, error);
    }
    IEC61850::CGetGoCBValuesResp response;
    response.SetGoEna(enabled != 0);
    return Answer(response, body, error);
}

bool CAcsiModel::SetGoCbValues(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error)
{
    IEC61850::CSetGoCBValuesReq request;
    if (!ReadRequest(telegram, request)) return Refuse(kErrTypeConflict, error);
    TGoEnaSet set;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        set = m_GoEnaSet;
    }
    const std::string object = CNumIdPath(request.GetObjectReference()).ToString();
    if (!set || !set(PathBytes(request.GetObjectReference()), request.GetGoEna())) {
        m_Printer("acsi: SetGoCBValues " + object + " (no GOOSE control block) refused");
        return Refuse(kErrAccessViolation, error);
    }
    m_Printer("acsi: SetGoCBValues " + object + " GoEna " + (request.GetGoEna() ? "true" : "false"));
    IEC61850::CRespBuffer success;
    return Answer(success, body, error);
}

long CAcsiModel::AttributeOf(const std::vector<uint8_t>& reference) const
{
    auto it = m_ByDatum.find(reference);
    return it == m_ByDatum.end() ? -1 : static_cast<long>(it->second);
}

bool CAcsiModel::SetDataValues(const std::vector<uint8_t>& telegram, int32_t session, std::vector<uint8_t>& body,
                               uint8_t& error)
{
    IEC61850::CSetSGOrDataValuesReq request;
    if (!ReadRequest(telegram, request)) {
        m_Printer("acsi: SetDataValues with an unreadable body refused");
        return Refuse(kErrAccessViolation, error);
    }
    const std::string object = CNumIdPath(request.GetObjectReference()).ToString();
    // The process's values (FC ST and MX) are the board's: a client's write
    // of one is refused as a whole. The module's own writes come under its
    // own sessions.
    const bool client = m_SessionName && m_SessionName(session) == kClientSessionName;
    for (uint32_t i = 0; client && i < request.GetValues().GetCount(); ++i) {
        tBinDataVarLength path;
        void* data = nullptr;
        uint32_t size = 0;
        if (!Unpack(request.GetValues().Get(i), path, data, size)) continue;
        const long index = AttributeOf(PathBytes(path));
        if (index < 0) continue;
        std::lock_guard<std::mutex> lock(m_ModelLock);
        const SDataAttribute& a = m_Device.Attributes()[static_cast<size_t>(index)];
        if (a.fc == "ST" || a.fc == "MX") {
            m_Printer("acsi: SetDataValues of " + a.reference + " [" + a.fc + "] by a client refused (access-violation)");
            return Refuse(kErrAccessViolation, error);
        }
    }
    for (uint32_t i = 0; i < request.GetValues().GetCount(); ++i) {
        tBinDataVarLength path;
        void* data = nullptr;
        uint32_t size = 0;
        if (!Unpack(request.GetValues().Get(i), path, data, size)) continue;
        const long index = AttributeOf(PathBytes(path));
        std::string reference, bType, text;
        if (index >= 0) {
            std::lock_guard<std::mutex> lock(m_ModelLock);
            reference = m_Device.Attributes()[static_cast<size_t>(index)].reference;
            bType = m_Device.Attributes()[static_cast<size_t>(index)].bType;
        }
        if (index < 0) {
            m_Printer("acsi: SetDataValues " + object + ": " +
                      CNumIdPath(static_cast<const tCompressedPath&>(path)).ToString() +
                      " (a module object outside the device's data model)");
        } else if (CInternalReports::ValueText(bType, static_cast<const uint8_t*>(data), size, text)) {
            m_SetValue(reference, text, "written by the module");
        } else {
            m_Printer("acsi: SetDataValues " + reference + " (" + bType + ") taken as it is");
        }
    }
    IEC61850::CRespBuffer success;
    return Answer(success, body, error);
}

bool CAcsiModel::GetDataDefinition(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error)
{
    IEC61850::CReqBuffer request;
    if (!ReadRequest(telegram, request)) return Refuse(kErrTypeConflict, error);
    const std::vector<uint8_t> path = PathBytes(request.GetObjectReference());
    IEC61850::CGetDataDefinitionResp response;
    std::lock_guard<std::mutex> lock(m_ModelLock);
    for (const SDataObject& o : m_Device.Objects()) {
        if (PathOf(o.objectPath) != path) continue;
        // Values: the number of attributes and of distinct FCs; one
        // definition per attribute: container type, value size, FC id.
        std::vector<std::string> fcs;
        for (size_t index : o.attributes) {
            const SDataAttribute& a = m_Device.Attributes()[index];
            auto definition = std::make_unique<IEC61850::CDaDefinition>();
            const uint32_t type = CInternalReports::DttTypeOf(a.bType);
            definition->SetValue(0, type);
            definition->SetValue(1, type == FirmwareBase::DTT_NONE ? 0 : FirmwareBase::GetDttContainerValueSize(type));
            definition->SetValue(2, static_cast<uint32_t>(FcId(a.fc.c_str())));
            if (response.GetDefinitions().Add(definition.get())) definition.release();
            if (std::find(fcs.begin(), fcs.end(), a.fc) == fcs.end()) fcs.push_back(a.fc);
        }
        response.SetValue(0, static_cast<uint32_t>(o.attributes.size()));
        response.SetValue(1, static_cast<uint32_t>(fcs.size()));
        return Answer(response, body, error);
    }
    return Refuse(kErrNoInstance, error);
}

const CAcsiModel::SDataSet* CAcsiModel::DataSetOf(const std::vector<uint8_t>& path) const
{
    for (const SDataSet& d : m_DataSets) {
        if (PathOf(d.path) == path) return &d;
    }
    return nullptr;
}

bool CAcsiModel::GetDataSetValues(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error)
{
    IEC61850::CReqBuffer request;
    if (!ReadRequest(telegram, request)) return Refuse(kErrTypeConflict, error);
    const SDataSet* set = DataSetOf(PathBytes(request.GetObjectReference()));
    if (set == nullptr) return Refuse(kErrNoInstance, error);
    // The members' values in the form of a value-list answer.
    IEC61850::CGetDataValResp response;
    std::lock_guard<std::mutex> lock(m_ModelLock);
    for (const auto& [member, fc] : set->members) {
        for (const SDataAttribute& a : m_Device.Attributes()) {
            if (a.fc != fc || (a.reference != member && a.reference.rfind(member + ".", 0) != 0)) continue;
            FirmwareBase::IDTT_Container* value = CInternalReports::ValueOf(m_Device, a);
            if (value != nullptr && !response.GetValues().Add(value)) delete value;
        }
    }
    return Answer(response, body, error);
}

bool CAcsiModel::DeleteDataSet(const std::vector<uint8_t>& telegram, std::vector<uint8_t>&, uint8_t& error)
{
    IEC61850::CReqBuffer request;
    if (!ReadRequest(telegram, request)) return Refuse(kErrTypeConflict, error);
    // Only data sets of the configuration exist here, and they stay.
    return Refuse(DataSetOf(PathBytes(request.GetObjectReference())) != nullptr ? kErrAccessViolation : kErrNoInstance,
                  error);
}

CAcsiModel::SSettingControl* CAcsiModel::ControlOf(const std::vector<uint8_t>& path)
{
    for (SSettingControl& c : m_Controls) {
        if (PathOf(c.groups.path) == path) return &c;
    }
    return nullptr;
}

std::map<size_t, std::string> CAcsiModel::GroupValues(const SSettingControl& control, uint8_t group)
{
    if (group != control.groups.actSG) return control.values[group - 1];
    std::map<size_t, std::string> values;
    std::lock_guard<std::mutex> lock(m_ModelLock);
    for (size_t index : control.attributes) values[index] = m_Device.Attributes()[index].value;
    return values;
}

void CAcsiModel::Apply(const std::map<size_t, std::string>& values, const char* why)
{
    std::vector<std::pair<std::string, std::string>> changed;
    {
        std::lock_guard<std::mutex> lock(m_ModelLock);
        for (const auto& [index, value] : values) {
            const SDataAttribute& a = m_Device.Attributes()[index];
            if (a.value != value) changed.emplace_back(a.reference, value);
        }
    }
    for (const auto& [reference, value] : changed) m_SetValue(reference, value, why);
}

bool CAcsiModel::SelectGroup(bool active, const std::vector<uint8_t>& telegram, int32_t session,
                             std::vector<uint8_t>& body, uint8_t& error)
{
    IEC61850::CSelectActiveOrEditSGReq request;
    if (!ReadRequest(telegram, request)) return Refuse(kErrTypeConflict, error);
    std::map<size_t, std::string> activated;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        SSettingControl* control = ControlOf(PathBytes(request.GetObjectReference()));
        if (control == nullptr) return Refuse(kErrNoInstance, error);
        const uint8_t group = request.GetSGNumber();
        if (group > control->groups.numOfSG || (active && group == 0)) return Refuse(kErrBadParameter, error);
        if (!active && EditedByOther(*control, session)) {
            m_Printer("acsi: SelectEditSG of " + control->groups.ldName + " refused: the edit is another client's");
            return Refuse(kErrLockedByOtherClient, error);
        }
        if (active) {
            activated = Activate(*control, group);
        } else {
            control->groups.editSG = group;
            control->groups.editSession = group == 0 ? 0 : session;
            control->edit = group == 0 ? std::map<size_t, std::string>{} : GroupValues(*control, group);
        }
        m_Printer(std::string("acsi: ") + (active ? "active" : "edit") + " setting group of " + control->groups.ldName +
                  " now " + std::to_string(group));
    }
    if (active) Apply(activated, "setting group activated");
    IEC61850::CRespBuffer success;
    return Answer(success, body, error);
}

std::map<size_t, std::string> CAcsiModel::Activate(SSettingControl& control, uint8_t group)
{
    // The group left keeps the values the model has now.
    control.values[control.groups.actSG - 1] = GroupValues(control, control.groups.actSG);
    control.groups.actSG = group;
    control.groups.lastActivationMs = NowMs();
    return control.values[group - 1];
}

bool CAcsiModel::ActivateGroup(const std::string& ldName, long group, std::string& reply)
{
    std::map<size_t, std::string> activated;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        SSettingControl* control = nullptr;
        for (SSettingControl& c : m_Controls) {
            if (c.groups.ldName == ldName) control = &c;
        }
        if (control == nullptr) {
            reply = "no setting groups in " + ldName;
            return false;
        }
        if (group < 1 || group > control->groups.numOfSG) {
            reply = ldName + " has setting groups 1 to " + std::to_string(control->groups.numOfSG);
            return false;
        }
        activated = Activate(*control, static_cast<uint8_t>(group));
        reply = "active setting group of " + ldName + " now " + std::to_string(group);
    }
    Apply(activated, "setting group activated");
    return true;
}

bool CAcsiModel::SetSgValues(const std::vector<uint8_t>& telegram, int32_t session, std::vector<uint8_t>& body,
                             uint8_t& error)
{
    IEC61850::CSetSGOrDataValuesReq request;
    if (!ReadRequest(telegram, request)) return Refuse(kErrTypeConflict, error);
    // The active group's values (FC SG) change only through an edit (FC SE)
    // and its confirmation.
    if (request.GetFC() == FcId("SG")) {
        m_Printer("acsi: SetSGValues of FC SG refused (access-violation): setting values are written as FC SE");
        return Refuse(kErrAccessViolation, error);
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    SSettingControl* control = nullptr;
    std::vector<std::pair<size_t, std::string>> values;
    for (uint32_t i = 0; i < request.GetValues().GetCount(); ++i) {
        tBinDataVarLength path;
        void* data = nullptr;
        uint32_t size = 0;
        if (!Unpack(request.GetValues().Get(i), path, data, size)) return Refuse(kErrTypeConflict, error);
        const long index = AttributeOf(PathBytes(path));
        SSettingControl* owner = nullptr;
        for (SSettingControl& c : m_Controls) {
            if (std::find(c.attributes.begin(), c.attributes.end(), static_cast<size_t>(index)) != c.attributes.end())
                owner = &c;
        }
        if (index < 0 || owner == nullptr || (control != nullptr && owner != control))
            return Refuse(kErrNoInstance, error);
        control = owner;
        std::string text;
        {
            std::lock_guard<std::mutex> modelLock(m_ModelLock);
            if (!CInternalReports::ValueText(m_Device.Attributes()[static_cast<size_t>(index)].bType,
                                             static_cast<const uint8_t*>(data), size, text))
                return Refuse(kErrTypeConflict, error);
        }
        values.emplace_back(static_cast<size_t>(index), text);
    }
    if (control == nullptr) return Refuse(kErrNoInstance, error);
    if (EditedByOther(*control, session)) return Refuse(kErrLockedByOtherClient, error);
    if (control->groups.editSG == 0) return Refuse(kErrNotInThisState, error);
    for (const auto& [index, text] : values) control->edit[index] = text;
    IEC61850::CRespBuffer success;
    return Answer(success, body, error);
}

bool CAcsiModel::EditedByOther(SSettingControl& control, int32_t session)
{
    if (control.groups.editSG == 0 || control.groups.editSession == session) return false;
    return !DropEditOfClosedSession(control);
}

bool CAcsiModel::DropEditOfClosedSession(SSettingControl& control)
{
    if (control.groups.editSG == 0 || !m_SessionName || !m_SessionName(control.groups.editSession).empty())
        return false;
    // The editing client is gone: its edit with it.
    m_Printer("acsi: edit of setting group " + std::to_string(control.groups.editSG) + " of " +
              control.groups.ldName + " dropped: its session is closed");
    control.groups.editSG = 0;
    control.groups.editSession = 0;
    control.edit.clear();
    return true;
}

bool CAcsiModel::EndEdit(bool confirm, const std::vector<uint8_t>& telegram, int32_t session,
                         std::vector<uint8_t>& body, uint8_t& error)
{
    IEC61850::CReqBuffer request;
    if (!ReadRequest(telegram, request)) return Refuse(kErrTypeConflict, error);
    std::map<size_t, std::string> activated;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        SSettingControl* control = ControlOf(PathBytes(request.GetObjectReference()));
        if (control == nullptr) return Refuse(kErrNoInstance, error);
        if (EditedByOther(*control, session)) {
            m_Printer(std::string("acsi: ") + (confirm ? "ConfirmEditSGValues" : "CancelEditSG") + " of " +
                      control->groups.ldName + " refused: the edit is another client's");
            return Refuse(kErrLockedByOtherClient, error);
        }
        if (confirm) {
            if (control->groups.editSG == 0) return Refuse(kErrNotInThisState, error);
            control->values[control->groups.editSG - 1] = control->edit;
            if (control->groups.editSG == control->groups.actSG) activated = control->edit;
            m_Printer("acsi: setting group " + std::to_string(control->groups.editSG) + " of " +
                      control->groups.ldName + " confirmed");
        }
        control->groups.editSG = 0;
        control->groups.editSession = 0;
        control->edit.clear();
    }
    if (!activated.empty()) Apply(activated, "setting group confirmed");
    IEC61850::CRespBuffer success;
    return Answer(success, body, error);
}

bool CAcsiModel::GetSgValues(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error)
{
    IEC61850::CRwObjRef_FC request;
    if (!ReadRequest(telegram, request)) return Refuse(kErrTypeConflict, error);
    // SP: the settings outside the groups; SG: the active group's; SE: the
    // edited group's, which outside an edit are the active group's.
    const bool edited = request.GetFC() == FcId("SE");
    const bool grouped = edited || request.GetFC() == FcId("SG");
    if (!grouped && request.GetFC() != FcId("SP")) return Refuse(kErrBadParameter, error);
    const std::vector<uint8_t> path = PathBytes(request.GetObjectReference());
    IEC61850::CGetSGValuesResp response;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (edited) {
        for (SSettingControl& c : m_Controls) DropEditOfClosedSession(c);
    }
    std::lock_guard<std::mutex> modelLock(m_ModelLock);
    const std::vector<SDataAttribute>& attributes = m_Device.Attributes();
    bool found = false;
    for (size_t index = 0; index < attributes.size(); ++index) {
        // The reference names the data object, a component of it or the
        // attribute itself.
        if ((grouped ? !IsGroupSetting(attributes[index].fc) : attributes[index].fc != "SP") ||
            !CInternalReports::Holds(path, attributes[index]))
            continue;
        found = true;
        SDataAttribute a = attributes[index];
        if (edited) {
            for (const SSettingControl& c : m_Controls) {
                auto it = c.edit.find(index);
                if (c.groups.editSG != 0 && it != c.edit.end()) a.value = it->second;
            }
        }
        FirmwareBase::IDTT_Container* value = CInternalReports::ValueOf(m_Device, a);
        if (value != nullptr && !response.GetValues().Add(value)) delete value;
    }
    if (!found) {
        m_Printer("acsi: GetSGValues " + CNumIdPath(request.GetObjectReference()).ToString() + " [" +
                  (edited ? "SE" : grouped ? "SG" : "SP") + "]: the model has no setting there");
        return Refuse(kErrNoInstance, error);
    }
    return Answer(response, body, error);
}

bool CAcsiModel::GetSgcbValues(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error)
{
    IEC61850::CRwObjRef_FC request;
    if (!ReadRequest(telegram, request)) return Refuse(kErrTypeConflict, error);
    IEC61850::CGetSGCBValuesResp response;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        SSettingControl* control = ControlOf(PathBytes(request.GetObjectReference()));
        if (control == nullptr) return Refuse(kErrNoInstance, error);
        DropEditOfClosedSession(*control);
        response.SetNumOfSG(control->groups.numOfSG);
        response.SetActSG(control->groups.actSG);
        response.SetEditSG(control->groups.editSG);
        response.SetLActTm(StampOf(control->groups.lastActivationMs));
    }
    return Answer(response, body, error);
}

bool CAcsiModel::GetLogStatusValues(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error)
{
    IEC61850::CReqBuffer request;
    if (!ReadRequest(telegram, request)) return Refuse(kErrTypeConflict, error);
    // The main board's logs are empty: no entries, no times.
    IEC61850::CGetLogStatusValuesResp response;
    return Answer(response, body, error);
}

bool CAcsiModel::GetRecordDirectory(std::vector<uint8_t>& body)
{
    std::string directory;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        directory = m_RecordDirectory;
    }
    // Fault records "rec<N>.cfg", in the order of their numbers.
    std::map<unsigned long, std::filesystem::file_time_type> records;
    std::error_code ec;
    if (!directory.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.size() < 8 || name.compare(0, 3, "rec") != 0 || name.compare(name.size() - 4, 4, ".cfg") != 0)
                continue;
            char* end = nullptr;
            const unsigned long number = std::strtoul(name.c_str() + 3, &end, 10);
            if (end != name.c_str() + name.size() - 4 || number == 0 || number > 0xFFFF) continue;
            records[number] = entry.last_write_time(ec);
        }
    }
    IEC61850::CGetRcdServerDirectoryResp response;
    for (const auto& [number, written] : records) {
        auto record = std::make_unique<IEC61850::CGetRcdServerDirectoryResp::tRecord>();
        record->m_Kind = 0;
        record->m_FaultNumber = static_cast<uint16_t>(number);
        const std::string name = CAcsiServer::RecordName(static_cast<uint16_t>(number));
        std::memcpy(record->m_PathName, name.c_str(), name.size() + 1);
        const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
        record->m_Time = StampOf(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
        record->m_Field14[0] = 1;  // the time is valid
        if (response.GetRecords().Add(record.get())) record.release();
    }
    // The writer answers -1 for an empty directory; its bytes are still right.
    body.assign(static_cast<size_t>(response.GetSize()), 0);
    int position = 0;
    response.Write(body.data(), &position);
    body.resize(static_cast<size_t>(position));
    return true;
}

}  // namespace MainBoard
