#include "CComMessage.h"

namespace ComMessages {

bool EncodeMessage(CComMessage& message, CMsgWriter& header, CMsgWriter& body)
{
    header.Clear();
    body.Clear();
    message.Header().m_BodyLength = message.GetSize();
    if (!message.Write(body) || body.Size() != message.Header().m_BodyLength)
        return false;
    return message.Header().Write(header) && header.Size() == CComMessageHeader::kSize;
}

} // namespace ComMessages
