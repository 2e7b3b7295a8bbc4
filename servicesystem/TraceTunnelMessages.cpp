#include "TraceTunnelMessages.h"

namespace ComMessages {

namespace {
uint32_t S(const std::string& s) { return CMsgWriter::StringSize(s); }
bool ReadFlag(CMsgReader& r, bool& flag)
{
    uint8_t b = 0;
    if (!r.ReadU8(b))
        return false;
    flag = b != 0;
    return true;
}
} // namespace

CComMessageHeader ResponseHeader(const CComMessageHeader& request, uint8_t responseId)
{
    CComMessageHeader h(request);
    h.m_MessageId = responseId;
    if (h.m_TransactionSlot < 0)
        h.m_TransactionSlot = static_cast<int8_t>(-h.m_TransactionSlot);
    return h;
}

uint32_t CGetNodeReqMsg::GetSize() const { return S(m_Path) + 1; }
bool CGetNodeReqMsg::Read(CMsgReader& r)
{
    r.ReadString(m_Path, kMaxTunnelText);
    ReadFlag(r, m_DiagnosisOnly);
    return r.Ok();
}
bool CGetNodeReqMsg::Write(CMsgWriter& w) const
{
    w.WriteString(m_Path);
    w.WriteU8(m_DiagnosisOnly ? 1 : 0);
    return true;
}

CGetNodeRespMsg::CGetNodeRespMsg(const CComMessageHeader& request, bool failed, int32_t varCount,
                                 int32_t nodeCount)
    : CComMessage(ResponseHeader(request, eGetNodeResp)), m_Failed(failed), m_VarCount(varCount),
      m_NodeCount(nodeCount)
{
}
bool CGetNodeRespMsg::Read(CMsgReader& r)
{
    ReadFlag(r, m_Failed);
    r.ReadI32(m_VarCount);
    r.ReadI32(m_NodeCount);
    return r.Ok();
}
bool CGetNodeRespMsg::Write(CMsgWriter& w) const
{
    w.WriteU8(m_Failed ? 1 : 0);
    w.WriteI32(m_VarCount);
    w.WriteI32(m_NodeCount);
    return true;
}

uint32_t CCopySubnodeRespMsg::GetSize() const { return S(m_Name) + 9; }
bool CCopySubnodeRespMsg::Read(CMsgReader& r)
{
    ReadFlag(r, m_Failed);
    r.ReadString(m_Name, kMaxTunnelText);
    r.ReadI16(m_SubnodeCount);
    r.ReadI16(m_VarCount);
    r.ReadI16(m_ParamFirst);
    r.ReadI16(m_ParamSecond);
    return r.Ok();
}
bool CCopySubnodeRespMsg::Write(CMsgWriter& w) const
{
    w.WriteU8(m_Failed ? 1 : 0);
    w.WriteString(m_Name);
    w.WriteI16(m_SubnodeCount);
    w.WriteI16(m_VarCount);
    w.WriteI16(m_ParamFirst);
    w.WriteI16(m_ParamSecond);
    return true;
}

uint32_t CCopyVarRespMsg::GetSize() const
{
    return S(m_Name) + S(m_Value) + S(m_FirstText) + S(m_SecondText) + 17;
}
bool CCopyVarRespMsg::Read(CMsgReader& r)
{
    ReadFlag(r, m_Failed);
    r.ReadString(m_Name, kMaxTunnelText);
    r.ReadString(m_Value, kMaxTunnelText);
    r.ReadI32(m_Type);
    r.ReadI32(m_Access);
    r.ReadString(m_FirstText, kMaxTunnelText);
    r.ReadString(m_SecondText, kMaxTunnelText);
    r.ReadI16(m_Param1Low);
    r.ReadI16(m_Param1High);
    r.ReadI16(m_Param2Low);
    r.ReadI16(m_Param2High);
    return r.Ok();
}
bool CCopyVarRespMsg::Write(CMsgWriter& w) const
{
    w.WriteU8(m_Failed ? 1 : 0);
    w.WriteString(m_Name);
    w.WriteString(m_Value);
    w.WriteI32(m_Type);
    w.WriteI32(m_Access);
    w.WriteString(m_FirstText);
    w.WriteString(m_SecondText);
    w.WriteI16(m_Param1Low);
    w.WriteI16(m_Param1High);
    w.WriteI16(m_Param2Low);
    w.WriteI16(m_Param2High);
    return true;
}

CGetVarReqMsg::CGetVarReqMsg(uint8_t handlerType, std::string path, const char* name)
    : CComMessage(handlerType, eGetVarReq), m_NodeValues(name == nullptr), m_Path(std::move(path)),
      m_Name(name != nullptr ? name : "")
{
}
uint32_t CGetVarReqMsg::GetSize() const { return 2 + S(m_Path) + (m_NodeValues ? 0 : S(m_Name)); }
bool CGetVarReqMsg::Read(CMsgReader& r)
{
    uint8_t nodeValues = 0;
    r.ReadU8(nodeValues);
    r.ReadU8(m_Unused);
    r.ReadString(m_Path, kMaxTunnelText);
    m_NodeValues = nodeValues != 0;
    m_Name.clear();
    if (!m_NodeValues)
        r.ReadString(m_Name, kMaxTunnelText);
    return r.Ok();
}
bool CGetVarReqMsg::Write(CMsgWriter& w) const
{
    w.WriteU8(m_NodeValues ? 1 : 0);
    w.WriteU8(m_Unused);
    w.WriteString(m_Path);
    if (!m_NodeValues)
        w.WriteString(m_Name);
    return true;
}

uint32_t CGetVarRespMsg::GetSize() const
{
    uint32_t n = 5;
    for (const auto& v : m_Values)
        n += S(v);
    return n;
}
bool CGetVarRespMsg::Read(CMsgReader& r)
{
    int32_t count = 0;
    ReadFlag(r, m_Failed);
    r.ReadI32(count);
    if (!r.Ok() || count < 0 || static_cast<size_t>(count) > r.Remaining() / 2)
        return false;
    m_Values.clear();
    for (int32_t i = 0; i < count; ++i) {
        std::string v;
        if (!r.ReadString(v, kMaxTunnelText))
            return false;
        m_Values.push_back(std::move(v));
    }
    return r.Ok();
}
bool CGetVarRespMsg::Write(CMsgWriter& w) const
{
    w.WriteU8(m_Failed ? 1 : 0);
    w.WriteI32(static_cast<int32_t>(m_Values.size()));
    for (const auto& v : m_Values)
        w.WriteString(v);
    return true;
}
bool CGetVarRespMsg::AddValue(const char* text)
{
    if (m_Values.size() >= kMaxValues)
        return false;
    std::string v(text != nullptr ? text : "");
    if (v.size() > kNodeValueLength)
        v.resize(kNodeValueLength);
    m_Values.push_back(std::move(v));
    return true;
}
void CGetVarRespMsg::SetSingleValue(const char* text)
{
    std::string v(text != nullptr ? text : "");
    if (v.size() > kSingleValueLength)
        v.resize(kSingleValueLength);
    m_Values.assign(1, std::move(v));
}

uint32_t CSetVarReqMsg::GetSize() const { return S(m_Path) + S(m_Name) + S(m_Value); }
bool CSetVarReqMsg::Read(CMsgReader& r)
{
    r.ReadString(m_Path, kMaxTunnelText);
    r.ReadString(m_Name, kMaxTunnelText);
    r.ReadString(m_Value, kMaxTunnelText);
    return r.Ok();
}
bool CSetVarReqMsg::Write(CMsgWriter& w) const
{
    w.WriteString(m_Path);
    w.WriteString(m_Name);
    w.WriteString(m_Value);
    return true;
}

bool CSetVarRespMsg::Read(CMsgReader& r) { return ReadFlag(r, m_Failed); }
bool CSetVarRespMsg::Write(CMsgWriter& w) const
{
    w.WriteU8(m_Failed ? 1 : 0);
    return true;
}

CErrorTextMsg::CErrorTextMsg(uint8_t handlerType, int32_t errorId, int32_t response, int32_t severity,
                             int32_t taskId, const char* moduleName, const char* taskName, const char* text)
    : CComMessage(handlerType, eErrorText), m_ErrorId(errorId), m_Response(response), m_Severity(severity),
      m_TaskId(taskId), m_ModuleName(moduleName != nullptr ? moduleName : ""),
      m_TaskName(taskName != nullptr ? taskName : ""), m_Text(text != nullptr ? text : "")
{
}
uint32_t CErrorTextMsg::GetSize() const { return 16 + S(m_ModuleName) + S(m_TaskName) + S(m_Text); }
bool CErrorTextMsg::Read(CMsgReader& r)
{
    r.ReadI32(m_ErrorId);
    r.ReadI32(m_Response);
    r.ReadI32(m_Severity);
    r.ReadI32(m_TaskId);
    r.ReadString(m_ModuleName, kMaxTunnelText);
    r.ReadString(m_TaskName, kMaxTunnelText);
    r.ReadString(m_Text, kMaxTunnelText);
    return r.Ok();
}
bool CErrorTextMsg::Write(CMsgWriter& w) const
{
    w.WriteI32(m_ErrorId);
    w.WriteI32(m_Response);
    w.WriteI32(m_Severity);
    w.WriteI32(m_TaskId);
    w.WriteString(m_ModuleName);
    w.WriteString(m_TaskName);
    w.WriteString(m_Text);
    return true;
}

bool CTraceCtrlRespMsg::Read(CMsgReader& r)
{
    ReadFlag(r, m_Failed);
    r.ReadI32(m_State);
    return r.Ok();
}
bool CTraceCtrlRespMsg::Write(CMsgWriter& w) const
{
    w.WriteU8(m_Failed ? 1 : 0);
    w.WriteI32(m_State);
    return true;
}

} // namespace ComMessages
