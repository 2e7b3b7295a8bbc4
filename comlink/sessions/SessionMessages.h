#pragma once
// Messages of the session manager handler (ComMessages handler type 3).
// Bodies: fields without padding, 32-bit values least significant byte
// first, strings as a 16-bit length and the characters.
//
//   1 OpenSessionRequest          M  location u32, 0 u8, name str, time-out u32, flag u8
//   2 CloseSessionRequest         M  location u32, id u32
//   3 ChangeAccessRequest         M  location u32, id u32, requested u8, previous u8, time-out u32
//   4 ObserveAccessChangeRequest  M  location u32, id u32, first u8, second u8, time-out u32
//   5 OpenSessionResponse         B  result u8 (1 opened), id u32, spare u8
//   6 CloseSessionResponse        B  valid u8, spare u32, closed u8
//   7 ChangeAccessServerResponse  B  valid u8, id u32, granted u8, rights u8
//   8 ObserveAccessChangeResponse B  valid u8, id u32, changed u8, value u8, text str
//  11 GetAccessRequest            M  location u32, id u32
//  12 GetAccessResponse           B  valid u8, spare u32, rights u8
//  13 CancelObserveAccessChange   M  id u32
//  14 SessionClosed               B  id u32
//  15 SessionUsed                 M  id u32
#include <cstdint>
#include <string>

#include "CComMessage.h"

namespace SessionManager {

enum ESessionMessageId : uint8_t {
    kOpenSessionRequest = 1,
    kCloseSessionRequest = 2,
    kChangeAccessRequest = 3,
    kObserveAccessChangeRequest = 4,
    kOpenSessionResponse = 5,
    kCloseSessionResponse = 6,
    kChangeAccessServerResponse = 7,
    kObserveAccessChangeResponse = 8,
    kGetAccessRequest = 11,
    kGetAccessResponse = 12,
    kCancelObserveAccessChange = 13,
    kSessionClosed = 14,
    kSessionUsed = 15,
};

// Session names longer than this are refused when read.
constexpr size_t kMaxSessionText = 1024;

class COpenSessionRequest : public ComMessages::CComMessage {
public:
    explicit COpenSessionRequest(uint8_t handlerType) : CComMessage(handlerType, kOpenSessionRequest) {}
    uint32_t GetSize() const override { return 12 + static_cast<uint32_t>(m_Name.size()); }
    bool Read(ComMessages::CMsgReader& r) override;
    bool Write(ComMessages::CMsgWriter& w) const override;
    uint32_t m_Location = 5;
    uint8_t m_Zero = 0;
    std::string m_Name;
    uint32_t m_TimeoutMs = 0;
    uint8_t m_Flag = 0;
};

// Location and session id: CloseSessionRequest, GetAccessRequest.
class CLocationIdMessage : public ComMessages::CComMessage {
public:
    CLocationIdMessage(uint8_t handlerType, uint8_t messageId) : CComMessage(handlerType, messageId) {}
    uint32_t GetSize() const override { return 8; }
    bool Read(ComMessages::CMsgReader& r) override;
    bool Write(ComMessages::CMsgWriter& w) const override;
    uint32_t m_Location = 5;
    uint32_t m_SessionId = 0;
};

// ChangeAccessRequest and ObserveAccessChangeRequest share their layout.
class CAccessRequest : public ComMessages::CComMessage {
public:
    CAccessRequest(uint8_t handlerType, uint8_t messageId) : CComMessage(handlerType, messageId) {}
    uint32_t GetSize() const override { return 14; }
    bool Read(ComMessages::CMsgReader& r) override;
    bool Write(ComMessages::CMsgWriter& w) const override;
    uint32_t m_Location = 5;
    uint32_t m_SessionId = 0;
    uint8_t m_First = 0;   // requested rights / first observe value
    uint8_t m_Second = 0;  // previous rights / second observe value
    uint32_t m_TimeoutMs = 0;
};

// OpenSessionResponse, CloseSessionResponse, GetAccessResponse: u8, u32, u8.
class CByteWordByte : public ComMessages::CComMessage {
public:
    CByteWordByte(uint8_t handlerType, uint8_t messageId) : CComMessage(handlerType, messageId) {}
    uint32_t GetSize() const override { return 6; }
    bool Read(ComMessages::CMsgReader& r) override;
    bool Write(ComMessages::CMsgWriter& w) const override;
    uint8_t m_First = 0;   // result / valid
    uint32_t m_Word = 0;   // session id / spare
    uint8_t m_Last = 0;    // spare / closed / rights
};

class CChangeAccessServerResponse : public ComMessages::CComMessage {
public:
    explicit CChangeAccessServerResponse(uint8_t handlerType) : CComMessage(handlerType, kChangeAccessServerResponse) {}
    uint32_t GetSize() const override { return 7; }
    bool Read(ComMessages::CMsgReader& r) override;
    bool Write(ComMessages::CMsgWriter& w) const override;
    uint8_t m_Valid = 0;
    uint32_t m_SessionId = 0;
    uint8_t m_Granted = 0;
    uint8_t m_Rights = 0;
};

class CObserveAccessChangeResponse : public ComMessages::CComMessage {
public:
    explicit CObserveAccessChangeResponse(uint8_t handlerType)
        : CComMessage(handlerType, kObserveAccessChangeResponse) {}
    uint32_t GetSize() const override { return 9 + static_cast<uint32_t>(m_Text.size()); }
    bool Read(ComMessages::CMsgReader& r) override;
    bool Write(ComMessages::CMsgWriter& w) const override;
    uint8_t m_Valid = 0;
    uint32_t m_SessionId = 0;
    uint8_t m_Changed = 0;
    uint8_t m_Value = 0;
    std::string m_Text;
};

// CancelObserveAccessChange, SessionClosed, SessionUsed: the session id.
class CSessionIdMessage : public ComMessages::CComMessage {
public:
    CSessionIdMessage(uint8_t handlerType, uint8_t messageId, uint32_t id = 0)
        : CComMessage(handlerType, messageId), m_SessionId(id) {}
    uint32_t GetSize() const override { return 4; }
    bool Read(ComMessages::CMsgReader& r) override;
    bool Write(ComMessages::CMsgWriter& w) const override;
    uint32_t m_SessionId = 0;
};

}  // namespace SessionManager
