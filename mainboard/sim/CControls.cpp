#include "CControls.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CNumIdPath.h"
#include "SimBodies.h"

using namespace Orvanta::Korvelan::Scl;

namespace MainBoard {
namespace {

const char* ServiceName(uint16_t code)
{
    switch (code) {
    case CControls::kSelect: return "Select";
    case CControls::kSelectWithValue: return "SelectWithValue";
    case CControls::kCancel: return "Cancel";
    default: return "Operate";
    }
}

// The code the board sends for an AddCause no code of its own stands for:
// the module translates it as unknown.
constexpr int32_t kBoardUnknown = 99;
constexpr uint8_t kClassNotSupported = 7;
constexpr uint8_t kParameterValueInappropriate = 5;

// What an Operate of an enhanced-security object must repeat of its
// SelectWithValue: ctlVal, ctlNum, origin and Test.
bool SameParameters(const IEC61850::SControlFields& a, const IEC61850::SControlFields& b)
{
    return a.m_CtlVal.m_Type == b.m_CtlVal.m_Type &&
           std::memcmp(a.m_CtlVal.m_Value, b.m_CtlVal.m_Value, sizeof a.m_CtlVal.m_Value) == 0 &&
           a.m_CtlNum == b.m_CtlNum && a.m_Origin.m_OrCat == b.m_Origin.m_OrCat &&
           std::memcmp(a.m_Origin.m_OrIdent, b.m_Origin.m_OrIdent, sizeof a.m_Origin.m_OrIdent) == 0 &&
           (a.m_Check & IEC61850::SControlFields::kTest) == (b.m_Check & IEC61850::SControlFields::kTest);
}

// The control value as a number: integral kinds exactly, FLOAT32 as it is.
bool CtlNumber(const IEC61850::SCtlVal& v, double& number, bool& integral)
{
    integral = true;
    switch (v.m_Type) {
    case 0: number = v.m_Value[0] != 0 ? 1 : 0; return true;           // BOOLEAN
    case 4: number = v.m_Value[0]; return true;                        // INT8U
    case 2: number = static_cast<int8_t>(v.m_Value[0]); return true;   // Enum
    case 7: number = v.m_Value[0] & 3; return true;                    // Tcmd, Dbpos
    case 1: {                                                          // INT32
        int32_t i = 0;
        std::memcpy(&i, v.m_Value, sizeof i);
        number = i;
        return true;
    }
    case 5: {  // FLOAT32
        float f = 0;
        std::memcpy(&f, v.m_Value, sizeof f);
        integral = false;
        number = f;
        return std::isfinite(number);
    }
    default: return false;
    }
}

}  // namespace

int32_t CControls::BoardAddCause(int32_t iec, uint8_t* serviceError)
{
    if (serviceError != nullptr) *serviceError = iec == eNotSupported ? kClassNotSupported : 0;
    if (iec == eNotSupported) return 22;
    if (iec >= 2 && iec <= 18) return iec - 2;
    switch (iec) {
    case 19: return 24;  // object-already-selected
    case 20: return 18;  // no-access-authority
    case 21: return 19;  // ended-with-overshoot
    case 22: return 20;  // abortion-due-to-deviation
    case 23: return 21;  // abortion-by-communication-loss
    case 24: return 23;  // blocked-by-command
    case 25: return 17;  // none
    case 26: return 25;  // inconsistent-parameters
    case 27: return 26;  // locked-by-other-client
    default: return kBoardUnknown;
    }
}

CControls::CControls(CSclDevice& device, TSetValue setValue, TSendTermination sendTermination, TPrinter printer,
                     TClock clock)
    : m_Device(device), m_SetValue(std::move(setValue)), m_SendTermination(std::move(sendTermination)),
      m_Printer(std::move(printer)), m_Clock(std::move(clock))
{
}

uint64_t CControls::Now() const
{
    if (m_Clock) return m_Clock();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void CControls::RefuseNext(int32_t addCause)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_RefuseNext = addCause;
}

void CControls::FailNextTermination(int32_t addCause)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_FailTermination = addCause;
}

const SDataObject* CControls::ObjectOf(const std::vector<uint8_t>& path) const
{
    for (const SDataObject& o : m_Device.Objects()) {
        if (PathBytes(CNumIdPath(o.objectPath.c_str()).GetCompressedPath()) == path) return &o;
    }
    return nullptr;
}

CControls::EModel CControls::ModelOf(const SDataObject& object) const
{
    // ctlModel as its name or its ord; none (or an unknown value) is
    // status-only, the first value of the enumeration.
    static const char* const names[] = {"status-only", "direct-with-normal-security", "sbo-with-normal-security",
                                        "direct-with-enhanced-security", "sbo-with-enhanced-security"};
    const SDataAttribute* model = m_Device.Find(object.reference + ".ctlModel");
    if (model == nullptr) return eStatusOnly;
    for (int i = 0; i < 5; ++i) {
        if (model->value == names[i] || model->value == std::to_string(i)) return static_cast<EModel>(i);
    }
    return eStatusOnly;
}

uint32_t CControls::SboTimeoutOf(const SDataObject& object) const
{
    const SDataAttribute* timeout = m_Device.Find(object.reference + ".sboTimeout");
    if (timeout == nullptr) return kDefaultSboTimeoutMs;
    char* end = nullptr;
    const unsigned long ms = std::strtoul(timeout->value.c_str(), &end, 10);
    return end != timeout->value.c_str() && *end == '\0' && ms > 0 && ms <= 0xFFFFFFFFul ? static_cast<uint32_t>(ms)
                                                                                       : kDefaultSboTimeoutMs;
}

void CControls::Deselect(const std::string& reference, const char* why)
{
    if (m_Selected.erase(reference) == 0) return;
    m_Printer("control: " + reference + " deselected (" + why + ")");
    if (m_Device.Find(reference + ".stSeld") != nullptr) m_SetValue(reference + ".stSeld", "false");
}

void CControls::Select(const SDataObject& object, int32_t session, bool withValue,
                       const IEC61850::SControlFields& fields)
{
    SSelection s;
    s.session = session;
    s.untilMs = Now() + SboTimeoutOf(object);
    s.withValue = withValue;
    s.fields = fields;
    m_Selected[object.reference] = s;
    if (m_Device.Find(object.reference + ".stSeld") != nullptr) m_SetValue(object.reference + ".stSeld", "true");
}

void CControls::SetSessionCheck(std::function<bool(int32_t)> isOpen)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_IsOpen = std::move(isOpen);
}

void CControls::Poll()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const uint64_t now = Now();
    std::vector<std::pair<std::string, const char*>> ended;
    for (const auto& [reference, s] : m_Selected) {
        if (now >= s.untilMs) ended.emplace_back(reference, "sboTimeout passed");
        else if (m_IsOpen && !m_IsOpen(s.session)) ended.emplace_back(reference, "its session closed");
    }
    for (const auto& [reference, why] : ended) Deselect(reference, why);
}

int32_t CControls::Check(uint16_t serviceCode, int32_t session, const SDataObject& object, EModel model,
                         const IEC61850::SControlFields& fields)
{
    if (model == eStatusOnly) return eNotSupported;
    if (serviceCode == kSelect && model != eSboNormal) return eNotSupported;
    if (serviceCode == kSelectWithValue && model != eSboEnhanced) return eNotSupported;
    if (m_RefuseNext >= 0) {
        const int32_t cause = m_RefuseNext;
        m_RefuseNext = -1;
        return cause;
    }
    auto it = m_Selected.find(object.reference);
    if (it != m_Selected.end() && Now() >= it->second.untilMs) {
        Deselect(object.reference, "sboTimeout passed");
        it = m_Selected.end();
    }
    if (serviceCode == kSelect || serviceCode == kSelectWithValue) {
        if (it == m_Selected.end()) return eNone;
        return it->second.session == session ? eObjectAlreadySelected : eLockedByOtherClient;
    }
    if (model != eSboNormal && model != eSboEnhanced) return eNone;
    if (it == m_Selected.end()) return eObjectNotSelected;
    if (it->second.session != session) return eLockedByOtherClient;
    if (model == eSboEnhanced && !SameParameters(it->second.fields, fields)) return eInconsistentParameters;
    return eNone;
}

void CControls::RecordControl(const SDataObject& object, const IEC61850::SControlFields& fields)
{
    const auto set = [&](const std::string& name, const std::string& value) {
        const SDataAttribute* a = m_Device.Find(object.reference + "." + name);
        if (a != nullptr && a->reference == object.reference + "." + name) m_SetValue(a->reference, value);
    };
    // orIdent travels zero-padded: its octets up to the first zero.
    const auto* ident = reinterpret_cast<const char*>(fields.m_Origin.m_OrIdent);
    set("origin.orCat", std::to_string(fields.m_Origin.m_OrCat));
    set("origin.orIdent", std::string(ident, ::strnlen(ident, IEC61850::SOrigin::kOrIdentSize - 1)));
    set("ctlNum", std::to_string(fields.m_CtlNum));
}

bool CControls::Apply(const SDataObject& object, const IEC61850::SControlFields& fields)
{
    const IEC61850::SCtlVal& ctlVal = fields.m_CtlVal;
    SDataAttribute* target = m_Device.Find(object.reference + ".stVal");
    if (target == nullptr) target = m_Device.Find(object.reference + ".mxVal.f");
    if (target == nullptr) target = m_Device.Find(object.reference + ".mxVal.i");
    double number = 0;
    bool integral = true;
    if (target == nullptr || !CtlNumber(ctlVal, number, integral)) return false;
    std::string value;
    const std::string& t = target->bType;
    if (t == "Dbpos") {
        value = number != 0 ? "on" : "off";
    } else if (t == "BOOLEAN") {
        value = number != 0 ? "true" : "false";
    } else if (t.rfind("FLOAT", 0) == 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", number);
        value = text;
    } else if (t.rfind("INT", 0) == 0 || t == "Enum") {
        if (!integral) return false;
        value = std::to_string(static_cast<long long>(number));
    } else {
        return false;
    }
    RecordControl(object, fields);
    return m_SetValue(target->reference, value);
}

bool CControls::Handle(uint16_t serviceCode, int32_t sessionId, const std::vector<uint8_t>& telegram,
                       std::vector<uint8_t>& body, uint8_t& serviceError)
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
        const int32_t cause = object == nullptr ? eNotSupported
                                                : Check(kSelect, sessionId, *object, ModelOf(*object), {});
        uint8_t error = 0;
        response.SetAddCause(BoardAddCause(cause, &error));
        if (cause != eNone) {
            response.SetResult(object == nullptr ? 1 : error, true);
            m_Printer(std::string("control: Select refused") + (object ? " on " + object->reference : "") +
                      ", AddCause " + std::to_string(cause));
        } else {
            Select(*object, sessionId, false, {});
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
    response.SetConnectionId(static_cast<uint32_t>(sessionId));
    const SDataObject* object = ObjectOf(PathBytes(request.GetObjectReference()));
    const std::string name = object != nullptr ? object->reference : std::string("an unknown object");
    const EModel model = object != nullptr ? ModelOf(*object) : eStatusOnly;
    int32_t cause = object == nullptr ? eNotSupported : Check(serviceCode, sessionId, *object, model, request.GetFields());
    uint8_t error = 0;
    if (cause == eNone && serviceCode == kOperate) {
        const bool enhanced = model == eDirectEnhanced || model == eSboEnhanced;
        const bool failTermination = enhanced && m_FailTermination >= 0;
        double number = 0;
        bool integral = true;
        CtlNumber(request.GetCtlVal(), number, integral);
        char text[32];
        if (request.GetCtlVal().m_Type == 0) std::snprintf(text, sizeof text, "%s", number != 0 ? "true" : "false");
        else std::snprintf(text, sizeof text, "%g", number);
        // A negative termination reports a command that did not reach its
        // value: the value stays.
        if (!failTermination && !Apply(*object, request.GetFields())) {
            cause = eUnknown;
            error = kParameterValueInappropriate;
        } else {
            m_Printer("control: Operate " + object->reference + " ctlVal " + text);
            if (model == eSboNormal || model == eSboEnhanced) Deselect(object->reference, "operated");
            if (enhanced) {
                response.SetCmdTerm(true);
                IEC61850::CCtlModelResp termination;
                termination.SetObjectReference(request.GetObjectReference());
                termination.GetFields() = request.GetFields();
                termination.SetConnectionId(static_cast<uint32_t>(sessionId));
                termination.SetCmdTerm(true);
                if (failTermination) {
                    uint8_t termError = 0;
                    termination.SetAddCause(BoardAddCause(m_FailTermination, &termError));
                    termination.SetResult(termError, true);
                    m_Printer("control: negative command termination for " + object->reference + ", AddCause " +
                              std::to_string(m_FailTermination));
                    m_FailTermination = -1;
                } else {
                    m_Printer("control: command termination for " + object->reference);
                }
                if (request.GetCmdTermRegId() != 0) m_SendTermination(SerialiseBody(termination));
            }
        }
    }
    if (cause != eNone && serviceCode == kOperate && object != nullptr) {
        // An Operate of its selecting client that fails ends the selection,
        // whatever the reason: the object returns to unselected.
        auto it = m_Selected.find(object->reference);
        if (it != m_Selected.end() && it->second.session == sessionId) Deselect(object->reference, "operate refused");
    }
    if (cause != eNone) {
        uint8_t codeError = 0;
        response.SetAddCause(BoardAddCause(cause, &codeError));
        response.SetResult(error != 0 ? error : codeError, true);
        m_Printer(std::string("control: ") + ServiceName(serviceCode) + " on " + name + " refused, AddCause " +
                  std::to_string(cause));
        body = SerialiseBody(response);
        return !body.empty();
    }
    if (serviceCode == kSelectWithValue) {
        Select(*object, sessionId, true, request.GetFields());
    } else if (serviceCode == kCancel) {
        Deselect(object->reference, "cancelled");
    }
    if (serviceCode != kOperate) m_Printer(std::string("control: ") + ServiceName(serviceCode) + " " + name);
    body = SerialiseBody(response);
    return !body.empty();
}

}  // namespace MainBoard
