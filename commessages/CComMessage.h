#pragma once
// Base of every ComMessages message: the header plus a body that the
// concrete class writes with Write and reads back with Read.
//
// Read gets a cursor over exactly the received body; it answers false for a
// body it cannot take (too short, a text too long). The framework refuses a
// body that Read leaves partly unconsumed.
#include <cstdint>

#include "CComMessageHeader.h"
#include "CMsgReader.h"
#include "CMsgWriter.h"

namespace ComMessages {

class CComMessage {
public:
    CComMessage() = default;
    explicit CComMessage(const CComMessageHeader& header) : m_Header(header) {}
    CComMessage(uint8_t handlerType, uint8_t messageId) : m_Header(handlerType, messageId) {}
    virtual ~CComMessage() = default;

    // Size of the body in bytes.
    virtual uint32_t GetSize() const = 0;
    virtual bool Read(CMsgReader& reader) = 0;
    virtual bool Write(CMsgWriter& writer) const = 0;
    // True when the framework deletes a received message after Dispatch.
    virtual bool DeleteAfterDispatch() const { return true; }

    CComMessageHeader& Header() { return m_Header; }
    const CComMessageHeader& Header() const { return m_Header; }
    uint8_t GetMessageId() const { return m_Header.m_MessageId; }

private:
    CComMessageHeader m_Header;
};

// Serialises header and body into one byte buffer (the body length of the
// header is set from GetSize). Answers false when Write fails or does not
// produce exactly GetSize bytes.
bool EncodeMessage(CComMessage& message, CMsgWriter& header, CMsgWriter& body);

} // namespace ComMessages
