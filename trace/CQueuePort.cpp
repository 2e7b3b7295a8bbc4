#include "CQueuePort.h"

#include <cstring>

#include "Platform.h"


namespace ServiceSystem {

namespace {
int MsToTicks(int ms)
{
    if (ms < 0)
        return Platform::WAIT_FOREVER;
    if (ms == 0)
        return Platform::NO_WAIT;
    const int ticks = static_cast<int>((static_cast<long long>(ms) * Platform::sysClkRateGet() + 999) / 1000);
    return ticks > 0 ? ticks : 1;
}
} // namespace

CQueuePort::~CQueuePort() { Close(); }

int CQueuePort::Open(const char* name, uint32_t messageSize, uint32_t depth, bool create)
{
    Close();
    const Platform::MSG_Q_ID id =
        Platform::msgQOpen(name, static_cast<int>(depth), static_cast<int>(messageSize), Platform::MSG_Q_PRIORITY,
                           create ? Platform::OM_CREATE : 0, nullptr);
    if (id == 0 || id == -1)
        return 1504;
    m_Id = static_cast<long>(id);
    m_MessageSize = messageSize;
    return 0;
}

int CQueuePort::Send(const void* data, size_t length, int waitMs, bool urgent)
{
    if (m_Id == 0)
        return 1508;
    return Platform::msgQSend(m_Id, data, length, MsToTicks(waitMs),
                              urgent ? Platform::MSG_PRI_URGENT : Platform::MSG_PRI_NORMAL) == Platform::OK
               ? 0
               : 1506;
}

int CQueuePort::Receive(void* buffer, size_t length, int waitMs)
{
    if (m_Id == 0)
        return 1508;
    const int n = Platform::msgQReceive(m_Id, buffer, length, MsToTicks(waitMs));
    return n < 0 ? -1 : n;
}

int CQueuePort::NumMsgs() const { return m_Id != 0 ? Platform::msgQNumMsgs(m_Id) : 0; }

void CQueuePort::Drain()
{
    if (m_Id == 0)
        return;
    uint8_t scratch[1024];
    for (int i = 0; i < 1000; ++i) {
        if (Platform::msgQReceive(m_Id, scratch, sizeof scratch, Platform::NO_WAIT) < 0)
            return;
    }
}

void CQueuePort::Close()
{
    if (m_Id != 0)
        Platform::msgQClose(m_Id);
    m_Id = 0;
}

int SendText(CQueuePort& port, const char* text, bool urgent, int waitMs)
{
    char buffer[80] = {};
    std::strncpy(buffer, text != nullptr ? text : "", 79);
    return port.Send(buffer, std::strlen(buffer) + 1, waitMs, urgent);
}

bool ReceiveText(CQueuePort& port, char* buffer, size_t size, int waitMs)
{
    if (buffer == nullptr || size == 0)
        return false;
    char text[128] = {};
    const int n = port.Receive(text, sizeof text, waitMs);
    if (n < 0)
        return false;
    text[n < 79 ? n : 79] = '\0';
    std::strncpy(buffer, text, size);
    buffer[size - 1] = '\0';
    return true;
}

void SServiceMsg::Encode(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(static_cast<uint32_t>(parameter) >> (8 * i));
        out[24 + i] = static_cast<uint8_t>(static_cast<uint32_t>(type) >> (8 * i));
    }
}

bool SServiceMsg::Decode(const uint8_t* in, size_t size)
{
    if (in == nullptr || size < kSize)
        return false;
    uint32_t p = 0, t = 0;
    for (int i = 3; i >= 0; --i) {
        p = (p << 8) | in[i];
        t = (t << 8) | in[24 + i];
    }
    parameter = static_cast<int32_t>(p);
    type = static_cast<int32_t>(t);
    return true;
}

} // namespace ServiceSystem
