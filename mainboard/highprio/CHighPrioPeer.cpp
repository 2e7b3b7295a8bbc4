#include "CHighPrioPeer.h"

#include "IoLib.h"
#include "Select.h"
#include "Socket.h"

#include "CChannelManager.h"

namespace MainBoard {
using namespace KOR_COM::HighPrioAPI;

CHighPrioPeer::CHighPrioPeer() = default;

CHighPrioPeer::~CHighPrioPeer() { Stop(); }

bool CHighPrioPeer::Start(uint32_t address, uint32_t moduleAddress)
{
    if (m_Running)
        return true;
    m_ModuleAddress = moduleAddress;
    const int fd = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
    Platform::sockaddr_in local = ChannelSocketAddress(address);
    if (fd < 0 || Platform::bind(fd, reinterpret_cast<Platform::sockaddr*>(&local), 16) != Platform::OK) {
        if (fd >= 0)
            Platform::close(fd);
        return false;
    }
    m_Socket = fd;
    m_Running = true;
    m_Ended = false;
    if (ComMessages::SpawnTask("tMbHighPrio", &CHighPrioPeer::TaskEntry, this) == 0) {
        m_Running = false;
        m_Ended = true;
        Platform::close(m_Socket);
        m_Socket = -1;
        return false;
    }
    return true;
}

void CHighPrioPeer::Stop()
{
    m_Running = false;
    for (int waited = 0; !m_Ended && waited < 5000; waited += 10)
        ComMessages::DelayMs(10);
    if (m_Socket >= 0)
        Platform::close(m_Socket);
    m_Socket = -1;
}

bool CHighPrioPeer::Send(uint32_t moduleId, uint32_t channelId, uint32_t protocolId, const uint8_t* payload, size_t size)
{
    if (m_Socket < 0 || size > kMaxChannelFrameSize - kChannelHeaderSize || (payload == nullptr && size > 0))
        return false;
    std::vector<uint8_t> frame(kChannelHeaderSize + size);
    SChannelHeader header;
    header.totalLength = static_cast<uint32_t>(frame.size());
    header.kind = kFrameKindData;
    header.moduleId = moduleId;
    header.channelId = channelId;
    header.protocolId = protocolId;
    WriteChannelHeader(frame.data(), header);
    for (size_t i = 0; i < size; ++i)
        frame[kChannelHeaderSize + i] = payload[i];
    Platform::sockaddr_in to = ChannelSocketAddress(m_ModuleAddress);
    const long n = Platform::sendto(m_Socket, frame.data(), frame.size(), 0, reinterpret_cast<Platform::sockaddr*>(&to), 16);
    return n == static_cast<long>(frame.size());
}

bool CHighPrioPeer::SendPublicationData(const std::vector<uint8_t>& payload)
{
    return Send(kGooseModuleId, kGooseChannelId, kGooseDataProtocol, payload.data(), payload.size());
}

bool CHighPrioPeer::SendSubscriptionStatus(const std::vector<uint8_t>& payload)
{
    return Send(kGooseModuleId, kGooseChannelId, kGooseStatusProtocol, payload.data(), payload.size());
}

void CHighPrioPeer::SetHandler(THandler handler)
{
    ComMessages::CComLockGuard guard(m_Lock);
    m_Handler = std::move(handler);
}

std::vector<CHighPrioPeer::SFrame> CHighPrioPeer::Received(uint32_t protocolId)
{
    ComMessages::CComLockGuard guard(m_Lock);
    std::vector<SFrame> out;
    for (const SFrame& f : m_Frames)
        if (f.header.protocolId == protocolId)
            out.push_back(f);
    return out;
}

bool CHighPrioPeer::WaitFrames(uint32_t protocolId, size_t count, int timeoutMs)
{
    const uint64_t deadline = ComMessages::MonotonicMs() + static_cast<uint64_t>(timeoutMs);
    while (Received(protocolId).size() < count) {
        if (ComMessages::MonotonicMs() > deadline)
            return false;
        ComMessages::DelayMs(5);
    }
    return true;
}

uint32_t CHighPrioPeer::GetRefused()
{
    ComMessages::CComLockGuard guard(m_Lock);
    return m_Refused;
}

void CHighPrioPeer::TaskEntry(void* self) { static_cast<CHighPrioPeer*>(self)->Loop(); }

void CHighPrioPeer::Loop()
{
    static thread_local uint8_t datagram[kMaxChannelFrameSize + 1];
    while (m_Running) {
        Platform::fd_set set;
        Platform::FdZero(&set);
        Platform::FdSet(m_Socket, &set);
        Platform::timeval tv{0, 100000};
        if (Platform::select(m_Socket + 1, &set, nullptr, nullptr, &tv) <= 0)
            continue;
        Platform::sockaddr_in from{};
        int fromLength = 16;
        const long n = Platform::recvfrom(m_Socket, datagram, sizeof datagram, 0, reinterpret_cast<Platform::sockaddr*>(&from),
                                          &fromLength);
        if (n >= 0)
            Take(datagram, static_cast<size_t>(n), Platform::ntohl(from.sin_addr.s_addr));
    }
    m_Ended = true;
}

void CHighPrioPeer::Take(const uint8_t* datagram, size_t size, uint32_t from)
{
    SFrame frame;
    THandler handler;
    {
        ComMessages::CComLockGuard guard(m_Lock);
        if (from != m_ModuleAddress || ReadChannelHeader(datagram, size, frame.header) != EHeaderCheck::kOk) {
            ++m_Refused;
            return;
        }
        frame.payload.assign(datagram + kChannelHeaderSize, datagram + size);
        m_Frames.push_back(frame);
        handler = m_Handler;
    }
    if (handler)
        handler(frame);
}

} // namespace MainBoard
