#pragma once
// Messages of the HTTPS tunnel (ComMessages handler type 1). The tunnel
// carries the bytes of each client connection unchanged:
//
//   id  message           direction              body
//    1  CHttpConnectMsg   module to main board   connection id (32 bits), client address (32 bits)
//    2  CHttpDataMsg      both                   connection id (32 bits), the data (at most 16384 bytes)
//    3  CHttpStopMsg      both                   connection id (32 bits)
//
// Numbers are little-endian (the channel's byte order). Both ends use these
// classes; the tests check them against hand-written bytes.
#include <cstdint>
#include <vector>

#include "CComMessage.h"

namespace ComMessages {

constexpr uint8_t kHttpProxyHandlerType = 1;

enum EHttpProxyMessage : uint8_t { eHttpConnect = 1, eHttpData = 2, eHttpStop = 3 };

class CHttpProxyMsg : public CComMessage {
public:
    CHttpProxyMsg(uint8_t messageId, uint32_t connectionId, uint8_t handlerType = kHttpProxyHandlerType)
        : CComMessage(handlerType, messageId), m_ConnectionId(connectionId) {}
    bool DeleteAfterDispatch() const override { return false; }
    uint32_t m_ConnectionId;
};

class CHttpConnectMsg : public CHttpProxyMsg {
public:
    CHttpConnectMsg(uint32_t connectionId = 0, uint32_t clientAddress = 0)
        : CHttpProxyMsg(eHttpConnect, connectionId), m_ClientAddress(clientAddress) {}
    uint32_t GetSize() const override { return 8; }
    bool Read(CMsgReader& reader) override
    {
        return reader.ReadU32(m_ConnectionId) && reader.ReadU32(m_ClientAddress);
    }
    bool Write(CMsgWriter& writer) const override
    {
        writer.WriteU32(m_ConnectionId);
        writer.WriteU32(m_ClientAddress);
        return true;
    }
    uint32_t m_ClientAddress;
};

class CHttpDataMsg : public CHttpProxyMsg {
public:
    static constexpr uint32_t kMaxData = 16384;

    CHttpDataMsg() : CHttpProxyMsg(eHttpData, 0) { m_Data.reserve(kMaxData); }
    uint32_t GetSize() const override { return 4 + static_cast<uint32_t>(m_Data.size()); }
    // A body with more than 16384 bytes of data is refused.
    bool Read(CMsgReader& reader) override
    {
        if (!reader.ReadU32(m_ConnectionId) || reader.Remaining() > kMaxData)
            return false;
        m_Data.resize(reader.Remaining());
        for (uint8_t& b : m_Data)
            reader.ReadU8(b);
        return reader.Ok();
    }
    bool Write(CMsgWriter& writer) const override
    {
        if (m_Data.size() > kMaxData)
            return false;
        writer.WriteU32(m_ConnectionId);
        for (uint8_t b : m_Data)
            writer.WriteU8(b);
        return true;
    }
    std::vector<uint8_t> m_Data;
};

class CHttpStopMsg : public CHttpProxyMsg {
public:
    explicit CHttpStopMsg(uint32_t connectionId = 0) : CHttpProxyMsg(eHttpStop, connectionId) {}
    uint32_t GetSize() const override { return 4; }
    bool Read(CMsgReader& reader) override { return reader.ReadU32(m_ConnectionId); }
    bool Write(CMsgWriter& writer) const override
    {
        writer.WriteU32(m_ConnectionId);
        return true;
    }
};

} // namespace ComMessages
