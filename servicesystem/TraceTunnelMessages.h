#pragma once
// Messages of the trace tunnel (handler type 2): browsing, reading and
// writing the diagnosis tree, error reports and trace control.
//
// Bodies are little-endian; a string is a 16-bit character count followed by
// the characters. Each class writes and reads its own body, so the module
// and a main-board peer speak from one definition.
#include <cstdint>
#include <string>
#include <vector>

#include "CComMessage.h"

namespace ComMessages {

enum ETraceTunnelMsgId : uint8_t {
    eGetNodeReq = 1,
    eGetNodeResp = 2,
    eCopySubnodeReq = 3,
    eCopySubnodeResp = 4,
    eCopyVarReq = 5,
    eCopyVarResp = 6,
    eGetVarReq = 7,
    eGetVarResp = 8,
    eSetVarReq = 9,
    eSetVarResp = 10,
    eErrorText = 20,
    eTraceCtrlReq = 31,
    eTraceCtrlResp = 32,
};

// Longest text a received request may carry; longer ones make the body invalid.
constexpr size_t kMaxTunnelText = 1024;

class CGetNodeReqMsg : public CComMessage {
public:
    explicit CGetNodeReqMsg(const CComMessageHeader& h) : CComMessage(h) {}
    CGetNodeReqMsg(uint8_t handlerType, std::string path, bool diagnosisOnly)
        : CComMessage(handlerType, eGetNodeReq), m_Path(std::move(path)), m_DiagnosisOnly(diagnosisOnly) {}
    uint32_t GetSize() const override;
    bool Read(CMsgReader& r) override;
    bool Write(CMsgWriter& w) const override;
    std::string m_Path;
    bool m_DiagnosisOnly = false;
};

class CGetNodeRespMsg : public CComMessage {
public:
    explicit CGetNodeRespMsg(const CComMessageHeader& h) : CComMessage(h) {}
    CGetNodeRespMsg(const CComMessageHeader& request, bool failed, int32_t varCount, int32_t nodeCount);
    uint32_t GetSize() const override { return 9; }
    bool Read(CMsgReader& r) override;
    bool Write(CMsgWriter& w) const override;
    bool m_Failed = false;
    int32_t m_VarCount = 0;
    int32_t m_NodeCount = 0;
};

// Requests 3 and 5 have no body.
class CEmptyReqMsg : public CComMessage {
public:
    explicit CEmptyReqMsg(const CComMessageHeader& h) : CComMessage(h) {}
    CEmptyReqMsg(uint8_t handlerType, uint8_t id) : CComMessage(handlerType, id) {}
    uint32_t GetSize() const override { return 0; }
    bool Read(CMsgReader&) override { return true; }
    bool Write(CMsgWriter&) const override { return true; }
};
using CCopySubnodeReqMsg = CEmptyReqMsg;
using CCopyVarReqMsg = CEmptyReqMsg;

class CCopySubnodeRespMsg : public CComMessage {
public:
    explicit CCopySubnodeRespMsg(const CComMessageHeader& h) : CComMessage(h) {}
    uint32_t GetSize() const override;
    bool Read(CMsgReader& r) override;
    bool Write(CMsgWriter& w) const override;
    bool m_Failed = false;
    std::string m_Name;
    int16_t m_SubnodeCount = 0;
    int16_t m_VarCount = 0;
    int16_t m_ParamFirst = 0;
    int16_t m_ParamSecond = 0;
};

class CCopyVarRespMsg : public CComMessage {
public:
    explicit CCopyVarRespMsg(const CComMessageHeader& h) : CComMessage(h) {}
    uint32_t GetSize() const override;
    bool Read(CMsgReader& r) override;
    bool Write(CMsgWriter& w) const override;
    bool m_Failed = false;
    std::string m_Name;
    std::string m_Value;
    int32_t m_Type = 0;
    int32_t m_Access = 0;
    std::string m_FirstText;
    std::string m_SecondText;
    int16_t m_Param1Low = 0;
    int16_t m_Param1High = 0;
    int16_t m_Param2Low = 0;
    int16_t m_Param2High = 0;
};

class CGetVarReqMsg : public CComMessage {
public:
    explicit CGetVarReqMsg(const CComMessageHeader& h) : CComMessage(h) {}
    // Without a name the request asks for all values of the node.
    CGetVarReqMsg(uint8_t handlerType, std::string path, const char* name);
    uint32_t GetSize() const override;
    bool Read(CMsgReader& r) override;
    bool Write(CMsgWriter& w) const override;
    bool m_NodeValues = false;
    uint8_t m_Unused = 0;
    std::string m_Path;
    std::string m_Name;
};

class CGetVarRespMsg : public CComMessage {
public:
    static constexpr size_t kMaxValues = 50;
    static constexpr size_t kNodeValueLength = 30;
    static constexpr size_t kSingleValueLength = 78;

    explicit CGetVarRespMsg(const CComMessageHeader& h) : CComMessage(h) {}
    uint32_t GetSize() const override;
    bool Read(CMsgReader& r) override;
    bool Write(CMsgWriter& w) const override;
    // Adds one value of a node: refused beyond 50, cut to 30 characters.
    bool AddValue(const char* text);
    // The answer of a single read: the whole value, up to 78 characters.
    void SetSingleValue(const char* text);
    bool m_Failed = false;
    std::vector<std::string> m_Values;
};

class CSetVarReqMsg : public CComMessage {
public:
    explicit CSetVarReqMsg(const CComMessageHeader& h) : CComMessage(h) {}
    CSetVarReqMsg(uint8_t handlerType, std::string path, std::string name, std::string value)
        : CComMessage(handlerType, eSetVarReq), m_Path(std::move(path)), m_Name(std::move(name)),
          m_Value(std::move(value)) {}
    uint32_t GetSize() const override;
    bool Read(CMsgReader& r) override;
    bool Write(CMsgWriter& w) const override;
    std::string m_Path;
    std::string m_Name;
    std::string m_Value;
};

class CSetVarRespMsg : public CComMessage {
public:
    explicit CSetVarRespMsg(const CComMessageHeader& h) : CComMessage(h) {}
    uint32_t GetSize() const override { return 1; }
    bool Read(CMsgReader& r) override;
    bool Write(CMsgWriter& w) const override;
    bool m_Failed = false;
};

class CErrorTextMsg : public CComMessage {
public:
    explicit CErrorTextMsg(const CComMessageHeader& h) : CComMessage(h) {}
    CErrorTextMsg(uint8_t handlerType, int32_t errorId, int32_t response, int32_t severity, int32_t taskId,
                  const char* moduleName, const char* taskName, const char* text);
    uint32_t GetSize() const override;
    bool Read(CMsgReader& r) override;
    bool Write(CMsgWriter& w) const override;
    int32_t m_ErrorId = 0;
    int32_t m_Response = 0;
    int32_t m_Severity = 0;
    int32_t m_TaskId = 0;
    std::string m_ModuleName;
    std::string m_TaskName;
    std::string m_Text;
};

class CTraceCtrlReqMsg : public CComMessage {
public:
    explicit CTraceCtrlReqMsg(const CComMessageHeader& h) : CComMessage(h) {}
    CTraceCtrlReqMsg(uint8_t handlerType, int32_t command)
        : CComMessage(handlerType, eTraceCtrlReq), m_Command(command) {}
    uint32_t GetSize() const override { return 4; }
    bool Read(CMsgReader& r) override { return r.ReadI32(m_Command); }
    bool Write(CMsgWriter& w) const override
    {
        w.WriteI32(m_Command);
        return true;
    }
    int32_t m_Command = 0;
};

class CTraceCtrlRespMsg : public CComMessage {
public:
    explicit CTraceCtrlRespMsg(const CComMessageHeader& h) : CComMessage(h) {}
    uint32_t GetSize() const override { return 5; }
    bool Read(CMsgReader& r) override;
    bool Write(CMsgWriter& w) const override;
    bool m_Failed = false;
    int32_t m_State = 0;
};

// Header of a response: the request's header with its slot made positive.
CComMessageHeader ResponseHeader(const CComMessageHeader& request, uint8_t responseId);

} // namespace ComMessages
