#include "CControls.h"

#include <cstdio>
#include <cstring>

#include "CControl.h"
#include "CNumIdPath.h"
#include "SimBodies.h"

using namespace Orvanta::Korvelan::Scl;

namespace MainBoard {
namespace {

// The control value as the operate names it: an analogue value (kind 1
// integer, kind 5 float) by its number, any other kind as on or off.
std::string CtlValText(const IEC61850::SCtlVal& v)
{
    if (v.m_Type == 1 || v.m_Type == 5) {
        char text[32];
        if (v.m_Type == 1) {
            int32_t i = 0;
            std::memcpy(&i, v.m_Value, 4);
            std::snprintf(text, sizeof text, "%d", i);
        } else {
            float f = 0;
            std::memcpy(&f, v.m_Value, 4);
            std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
        }
        return text;
    }
    return v.m_Value[0] != 0 ? "true" : "false";
}

const char* ServiceName(uint16_t code)
{
    switch (code) {
    case CControls::kSelect: return "Select";
    case CControls::kSelectWithValue: return "SelectWithValue";
    case CControls::kCancel: return "Cancel";
    default: return "Operate";
    }
}

}  // namespace

CControls::CControls(CSclDevice& device, TSetValue setValue, TSendTermination sendTermination, TPrinter printer)
    : m_Device(device), m_SetValue(std::move(setValue)), m_SendTermination(std::move(sendTermination)),
      m_Printer(std::move(printer))
{
}

void CControls::RefuseNext(int32_t addCause)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_RefuseNext = addCause;
}

const SDataObject* CControls::ObjectOf(const std::vector<uint8_t>& path) const
{
    for (const SDataObject& o : m_Device.Objects()) {
        if (PathBytes(CNumIdPath(o.objectPath.c_str()).GetCompressedPath()) == path) return &o;
    }
    return nullptr;
}

bool CControls::Handle(uint16_t serviceCode, const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body,
                       uint8_t& serviceError)
{
    serviceError = 3;
    if (telegram.size() < kAcsiHeaderSize) return false;
    int position = static_cast<int>(kAcsiHeaderSize);
    const int length = static_cast<int>(telegram.size());
    std::lock_guard<std::mutex> lock(m_Lock);
    if (serviceCode == kSelect) {
        IEC61850::CReqBuffer request;
        if (request.Read(telegram.data(), length, &position) != 0) return false;
        IEC61850::CSelectResp response;
        response.SetObjectReference(request.GetObjectReference());
        const SDataObject* object = ObjectOf(PathBytes(request.GetObjectReference()));
        const SDataAttribute* model = object != nullptr ? m_Device.Find(object->reference + ".ctlModel") : nullptr;
        const bool statusOnly = model != nullptr && model->value == "status-only";
        if (object == nullptr || statusOnly || m_RefuseNext != 0) {
            response.SetResult(0, true);
            response.SetAddCause(object == nullptr || statusOnly ? 1 : m_RefuseNext);
            m_RefuseNext = 0;
            m_Printer(std::string("control: Select refused") + (object ? " on " + object->reference : ""));
        } else {
            m_Selected = object->reference;
            m_Printer("control: Select " + object->reference);
        }
        body = SerialiseBody(response);
        return !body.empty();
    }
    IEC61850::CCtlModelReq request;
    if (request.Read(telegram.data(), length, &position) != 0) return false;
    IEC61850::CCtlModelResp response;
    response.SetObjectReference(request.GetObjectReference());
    response.GetFields() = request.GetFields();
    const SDataObject* object = ObjectOf(PathBytes(request.GetObjectReference()));
    const std::string name = object != nullptr ? object->reference : std::string("an unknown object");
    // The object's control model: status-only takes no control; the
    // select-before-operate models need the object selected before Operate.
    const SDataAttribute* model = object != nullptr ? m_Device.Find(object->reference + ".ctlModel") : nullptr;
    const std::string ctlModel = model != nullptr ? model->value : std::string();
    const bool sbo = ctlModel.rfind("sbo-", 0) == 0 || ctlModel == "2" || ctlModel == "4";
    int32_t refusal = 0;
    if (object == nullptr || ctlModel == "status-only") refusal = 1;  // not supported
    else if (m_RefuseNext != 0) refusal = m_RefuseNext;
    else if (serviceCode == kOperate && m_Selected != object->reference && (sbo || !m_Selected.empty()))
        refusal = kObjectNotSelected;
    m_RefuseNext = 0;
    if (refusal != 0) {
        response.SetResult(0, true);
        response.SetAddCause(refusal);
        m_Printer(std::string("control: ") + ServiceName(serviceCode) + " on " + name + " refused, AddCause " +
                  std::to_string(refusal));
        body = SerialiseBody(response);
        return !body.empty();
    }
    if (serviceCode == kSelectWithValue) {
        m_Selected = object->reference;
    } else if (serviceCode == kCancel) {
        m_Selected.clear();
    } else {
        m_Selected.clear();
        const bool on = request.GetCtlVal().m_Value[0] != 0;
        SDataAttribute* stVal = m_Device.Find(object->reference + ".stVal");
        const std::string value = stVal != nullptr && stVal->bType == "Dbpos" ? (on ? "on" : "off")
                                                                              : (on ? "true" : "false");
        m_Printer("control: Operate " + object->reference + " ctlVal " + CtlValText(request.GetCtlVal()));
        if (stVal != nullptr) m_SetValue(stVal->reference, value);
        if (request.GetCmdTermRegId() != 0) {
            response.SetCmdTerm(true);
            IEC61850::CCtlModelResp termination;
            termination.SetObjectReference(request.GetObjectReference());
            termination.GetFields() = request.GetFields();
            termination.SetCmdTerm(true);
            m_SendTermination(SerialiseBody(termination));
            m_Printer("control: command termination for " + object->reference);
        }
    }
    if (serviceCode != kOperate) m_Printer(std::string("control: ") + ServiceName(serviceCode) + " " + name);
    body = SerialiseBody(response);
    return !body.empty();
}

}  // namespace MainBoard
