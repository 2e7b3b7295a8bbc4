#pragma once
// Messages of the string-id handler (ComMessages handler type 4). The module
// asks, the main board (the registry's master) answers:
//
//   id  message                        body
//    1  CGetStrFromIdReqMsg            string id (32 bits)
//    2  CGetStrFromIdRespMsg           text (16-bit length, characters)
//    3  CGetIdFromStrReqMsg            text
//    4  CGetIdFromStrRespMsg           string id
//    5  CIsValidIdReqMsg               string id
//    6  CIsValidIdRespMsg              1 byte: 1 valid, 0 not
//    7  CGetMaxStrIDFromReqMsg         0
//    8  CGetMaxStrIDFromRespMsg        highest string id of the master
//    9  CStartMergeWithMasterReqMsg    the module's highest string id
//   10  CStartMergeWithMasterRespMsg   the master's answer (1 or more: merge done)
//
// The messages stay with their sender after dispatch. Both ends use these
// classes; the layout is checked against hand-written bytes in the tests.
#include <cstdint>
#include <string>

#include "CComMessage.h"

namespace SessionManager {

enum EStringIdMessage : uint8_t {
    eGetStrFromIdReq = 1,
    eGetStrFromIdResp = 2,
    eGetIdFromStrReq = 3,
    eGetIdFromStrResp = 4,
    eIsValidIdReq = 5,
    eIsValidIdResp = 6,
    eGetMaxStrIdReq = 7,
    eGetMaxStrIdResp = 8,
    eStartMergeReq = 9,
    eStartMergeResp = 10,
};

constexpr uint8_t kStringIdHandlerType = 4;

class CStringIdHandlerMsg : public ComMessages::CComMessage {
public:
    explicit CStringIdHandlerMsg(uint8_t messageId, uint8_t handlerType = kStringIdHandlerType)
        : CComMessage(handlerType, messageId) {}
    bool DeleteAfterDispatch() const override { return false; }
};

// Body: one 32-bit number (a string id or a count).
class CStrIdBaseMsg : public CStringIdHandlerMsg {
public:
    CStrIdBaseMsg(uint8_t messageId, int32_t value = 0, uint8_t handlerType = kStringIdHandlerType)
        : CStringIdHandlerMsg(messageId, handlerType), m_Value(value) {}
    uint32_t GetSize() const override { return 4; }
    bool Read(ComMessages::CMsgReader& reader) override { return reader.ReadI32(m_Value); }
    bool Write(ComMessages::CMsgWriter& writer) const override
    {
        writer.WriteI32(m_Value);
        return true;
    }
    int32_t m_Value;
};

// Body: one text, 16-bit length and the characters without end mark.
class CStrBaseMsg : public CStringIdHandlerMsg {
public:
    CStrBaseMsg(uint8_t messageId, std::string text = {}, uint8_t handlerType = kStringIdHandlerType)
        : CStringIdHandlerMsg(messageId, handlerType), m_Text(std::move(text)) {}
    uint32_t GetSize() const override { return ComMessages::CMsgWriter::StringSize(m_Text); }
    bool Read(ComMessages::CMsgReader& reader) override { return reader.ReadString(m_Text); }
    bool Write(ComMessages::CMsgWriter& writer) const override
    {
        writer.WriteString(m_Text);
        return true;
    }
    std::string m_Text;
};

class CGetStrFromIdReqMsg : public CStrIdBaseMsg {
public:
    explicit CGetStrFromIdReqMsg(int32_t id = 0) : CStrIdBaseMsg(eGetStrFromIdReq, id) {}
};
class CGetStrFromIdRespMsg : public CStrBaseMsg {
public:
    CGetStrFromIdRespMsg() : CStrBaseMsg(eGetStrFromIdResp) {}
};
class CGetIdFromStrReqMsg : public CStrBaseMsg {
public:
    explicit CGetIdFromStrReqMsg(std::string text = {}) : CStrBaseMsg(eGetIdFromStrReq, std::move(text)) {}
};
class CGetIdFromStrRespMsg : public CStrIdBaseMsg {
public:
    CGetIdFromStrRespMsg() : CStrIdBaseMsg(eGetIdFromStrResp) {}
};
class CIsValidIdReqMsg : public CStrIdBaseMsg {
public:
    explicit CIsValidIdReqMsg(int32_t id = 0) : CStrIdBaseMsg(eIsValidIdReq, id) {}
};
class CIsValidIdRespMsg : public CStringIdHandlerMsg {
public:
    CIsValidIdRespMsg() : CStringIdHandlerMsg(eIsValidIdResp) {}
    uint32_t GetSize() const override { return 1; }
    bool Read(ComMessages::CMsgReader& reader) override { return reader.ReadU8(m_Valid); }
    bool Write(ComMessages::CMsgWriter& writer) const override
    {
        writer.WriteU8(m_Valid);
        return true;
    }
    uint8_t m_Valid = 0;
};
class CGetMaxStrIDFromReqMsg : public CStrIdBaseMsg {
public:
    CGetMaxStrIDFromReqMsg() : CStrIdBaseMsg(eGetMaxStrIdReq, 0) {}
};
class CGetMaxStrIDFromRespMsg : public CStrIdBaseMsg {
public:
    CGetMaxStrIDFromRespMsg() : CStrIdBaseMsg(eGetMaxStrIdResp) {}
};
class CStartMergeWithMasterReqMsg : public CStrIdBaseMsg {
public:
    explicit CStartMergeWithMasterReqMsg(int32_t ownMax = 0) : CStrIdBaseMsg(eStartMergeReq, ownMax) {}
};
class CStartMergeWithMasterRespMsg : public CStrIdBaseMsg {
public:
    CStartMergeWithMasterRespMsg() : CStrIdBaseMsg(eStartMergeResp) {}
};

} // namespace SessionManager
