#pragma once
// The main board's end of the high-priority channels: UDP kHighPrioPort on
// the main board's address, one frame (20-byte channel header + payload) per
// datagram, as the module's channel manager speaks it. It sends the frames
// the main board originates (GOOSE publication data blocks on protocol 2,
// subscription status on protocol 4, or any other) and keeps every frame the
// module sends (GI requests, publication status, subscription data blocks)
// as raw payloads by protocol id. Only datagrams from the module's address
// with a good channel header are taken; the rest is counted as refused.
// Every call is safe from any task.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "CChannelHeader.h"
#include "ComOs.h"

namespace MainBoard {

class CHighPrioPeer {
public:
    // The GOOSE channels: module id 0, channel id 1; protocol 2 data blocks, 4 GI and status.
    static constexpr uint32_t kGooseModuleId = 0;
    static constexpr uint32_t kGooseChannelId = 1;
    static constexpr uint32_t kGooseDataProtocol = 2;
    static constexpr uint32_t kGooseStatusProtocol = 4;

    struct SFrame {
        KOR_COM::HighPrioAPI::SChannelHeader header;
        std::vector<uint8_t> payload;
    };
    // Called in the receive task for every frame taken (after it is kept).
    using THandler = std::function<void(const SFrame&)>;

    CHighPrioPeer();
    ~CHighPrioPeer();
    CHighPrioPeer(const CHighPrioPeer&) = delete;
    CHighPrioPeer& operator=(const CHighPrioPeer&) = delete;

    // Binds address:kHighPrioPort (host byte order) and starts the receive
    // task "tMbHighPrio"; false when the port cannot be bound.
    bool Start(uint32_t address, uint32_t moduleAddress);
    void Stop();

    // One frame to the module; true when the whole datagram went out. A
    // payload longer than kMaxChannelFrameSize - 20 is not sent.
    bool Send(uint32_t moduleId, uint32_t channelId, uint32_t protocolId, const uint8_t* payload, size_t size);
    bool SendPublicationData(const std::vector<uint8_t>& payload);
    bool SendSubscriptionStatus(const std::vector<uint8_t>& payload);

    void SetHandler(THandler handler);
    // The frames taken so far with this protocol id, in arrival order.
    std::vector<SFrame> Received(uint32_t protocolId);
    // Waits with a bound until count frames of the protocol id were taken.
    bool WaitFrames(uint32_t protocolId, size_t count, int timeoutMs);
    uint32_t GetRefused();

private:
    static void TaskEntry(void* self);
    void Loop();
    void Take(const uint8_t* datagram, size_t size, uint32_t from);

    ComMessages::CComMutex m_Lock;
    int m_Socket = -1;
    uint32_t m_ModuleAddress = 0;
    volatile bool m_Running = false;
    volatile bool m_Ended = true;
    std::vector<SFrame> m_Frames;
    uint32_t m_Refused = 0;
    THandler m_Handler;
};

} // namespace MainBoard
