#pragma once
// The 11-byte header in front of every ComMessages message.
//
//   offset 0  handler type       u8   receiving handler (1 HTTP proxy, 2 trace tunnel,
//                                     3 session manager, 4 string ids)
//   offset 1  message id         u8   kind of message within the handler
//   offset 2  sender location    u32  module location of the sender, 5 = not set
//   offset 6  transaction slot   i8   0 no reply expected, -n request waiting in slot n,
//                                     +n reply to the request that carried -n
//   offset 7  body length        u32  bytes of body that follow
// All fields little-endian (the module's native order).
#include <cstdint>

#include "CMsgReader.h"
#include "CMsgWriter.h"

namespace ComMessages {

class CComMessageHeader {
public:
    static constexpr uint32_t kSize = 11;
    static constexpr uint32_t kLocationNotSet = 5;

    CComMessageHeader() = default;
    CComMessageHeader(uint8_t handlerType, uint8_t messageId)
        : m_HandlerType(handlerType), m_MessageId(messageId) {}
    CComMessageHeader(const CComMessageHeader&) = default;
    CComMessageHeader& operator=(const CComMessageHeader&) = default;
    virtual ~CComMessageHeader() = default;

    virtual uint32_t GetSize() const { return kSize; }
    // Reads the five fields; false when fewer than 11 bytes remain.
    virtual bool Read(CMsgReader& reader);
    virtual bool Write(CMsgWriter& writer) const;

    // Decodes from exactly kSize bytes.
    bool Decode(const uint8_t* bytes, uint32_t size);

    uint8_t m_HandlerType = 0;
    uint8_t m_MessageId = 0;
    uint32_t m_SenderLocation = kLocationNotSet;
    int8_t m_TransactionSlot = 0;
    uint32_t m_BodyLength = 0;
};

} // namespace ComMessages
