#pragma once
// The main board's start-up server: UDP 5656 on the main board's address.
// It answers the module's registration with the device mode, walks its own
// states (RUNUP at the registration, then NFSREADY, DCFPARSED and RUNNING
// with the next state request, as far as a hold lets it: a main board that
// has its files published is running), answers every state request with its
// mask, acknowledges App and device-mode telegrams, and keeps the module's
// own state mask as the module reports it. Only datagrams from the module's
// address are taken.
//
// Switches for the failure paths: Silent (answer nothing), ForceFallback
// (FORCE_COM_FALLBACK joins the mask), HoldBefore (the walk waits before a
// state until Release, e.g. until the configuration files are published).
// Every call is safe from any task.
#include <cstdint>
#include <string>
#include <vector>

#include "CStartupChannel.h"
#include "CStartupMsg.h"
#include "ComOs.h"

namespace MainBoard {

class CStartupServer {
public:
    struct SComponent {
        std::string name, version;
        uint16_t value1 = 0, value2 = 0;
        uint8_t value3 = 0;
    };
    struct SDeviceModeRequest {
        uint32_t mode = 0, parameter1 = 0, parameter2 = 0;
    };
    using TLogger = void (*)(const char* line);

    CStartupServer();
    ~CStartupServer();
    CStartupServer(const CStartupServer&) = delete;
    CStartupServer& operator=(const CStartupServer&) = delete;

    // Binds address:5656 (host byte order) and starts the server task;
    // false when the port cannot be bound.
    bool Start(uint32_t address, uint32_t moduleAddress);
    void Stop();
    // One datagram as the server task handles it (from, port in host order);
    // answers go out only while the server runs.
    void HandleDatagram(const uint8_t* data, size_t size, uint32_t from, uint16_t port);
    void SetModuleAddress(uint32_t moduleAddress);

    void SetDeviceMode(uint32_t mode, uint32_t parameter1 = 0, uint32_t parameter2 = 0, uint32_t flag = 0);
    void SetSilent(bool silent);
    void ForceFallback();
    // The walk stops before this state (0: no hold) until Release.
    void HoldBefore(uint32_t state);
    void Release();
    // Replaces the server's own mask (the walk goes on from there).
    void SetStateMask(uint32_t mask);
    // Lines the server shows (registration, module states, telegrams).
    void SetLogger(TLogger logger);

    uint32_t GetStateMask();
    uint32_t GetModuleStateMask();
    bool IsRegistered();
    KOR_COM::ModBase::CStartupMsgRegReq GetRegistration();
    std::vector<SComponent> GetComponents();
    std::vector<SDeviceModeRequest> GetDeviceModeRequests();
    uint32_t GetStateRequests();
    // Datagrams dropped: another sender, or no message of this protocol.
    uint32_t GetDropped();

    // Waits with a bound until the condition holds.
    bool WaitRegistered(int timeoutMs);
    bool WaitModuleState(uint32_t state, int timeoutMs);
    bool WaitComponents(size_t count, int timeoutMs);

    // "RUNUP BOOTREADY ..." for the states set in a mask.
    static std::string DescribeMask(uint32_t mask);

private:
    static void TaskEntry(void* self);
    void Loop();
    void Handle(KOR_COM::ModBase::CStartupMsg& message, uint32_t from, uint16_t port);
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    template <class F>
    bool WaitFor(F condition, int timeoutMs);

    KOR_COM::ModBase::CStartupChannel m_Channel;
    ComMessages::CComMutex m_Lock;
    uint32_t m_ModuleAddress = 0;
    volatile bool m_Running = false;
    volatile bool m_Ended = true;
    bool m_Silent = false;
    bool m_Registered = false;
    uint32_t m_Mask = 0;
    uint32_t m_ModuleMask = 0;
    uint32_t m_HoldBefore = 0;
    size_t m_WalkIndex = 0;
    KOR_COM::ModBase::CStartupMsgRegReq m_Registration;
    KOR_COM::ModBase::CStartupMsgRegReply m_Reply;
    std::vector<SComponent> m_Components;
    std::vector<SDeviceModeRequest> m_DeviceModeRequests;
    uint32_t m_StateRequests = 0;
    uint32_t m_Dropped = 0;
    TLogger m_Logger = nullptr;
};

} // namespace MainBoard
