#include "CComMessageHeader.h"

namespace ComMessages {

bool CComMessageHeader::Read(CMsgReader& reader)
{
    uint8_t type = 0, id = 0;
    uint32_t location = 0, length = 0;
    int8_t slot = 0;
    reader.ReadU8(type);
    reader.ReadU8(id);
    reader.ReadU32(location);
    reader.ReadI8(slot);
    reader.ReadU32(length);
    if (!reader.Ok())
        return false;
    m_HandlerType = type;
    m_MessageId = id;
    m_SenderLocation = location;
    m_TransactionSlot = slot;
    m_BodyLength = length;
    return true;
}

bool CComMessageHeader::Write(CMsgWriter& writer) const
{
    writer.WriteU8(m_HandlerType);
    writer.WriteU8(m_MessageId);
    writer.WriteU32(m_SenderLocation);
    writer.WriteI8(m_TransactionSlot);
    writer.WriteU32(m_BodyLength);
    return true;
}

bool CComMessageHeader::Decode(const uint8_t* bytes, uint32_t size)
{
    if (size != kSize)
        return false;
    CMsgReader reader(bytes, size);
    return Read(reader) && reader.AtEnd();
}

} // namespace ComMessages
