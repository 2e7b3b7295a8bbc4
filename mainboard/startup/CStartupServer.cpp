#include "CStartupServer.h"

#include <cstdarg>
#include <cstdio>

#include "StartupStates.h"

namespace MainBoard {

using namespace KOR_COM::ModBase;

namespace {
// The states the server walks through, in order.
constexpr uint32_t kWalk[] = {RUNUP, NFSREADY, DCFPARSED, RUNNING};
} // namespace

CStartupServer::CStartupServer() { m_Reply.m_DeviceMode = kModeProcess; }

CStartupServer::~CStartupServer() { Stop(); }

bool CStartupServer::Start(uint32_t address, uint32_t moduleAddress)
{
    if (m_Running)
        return true;
    m_ModuleAddress = moduleAddress;
    if (m_Channel.Create(address, CStartupChannel::kServerPort, 0, 0) != 0)
        return false;
    m_Running = true;
    m_Ended = false;
    if (ComMessages::SpawnTask("tMbStartup", &CStartupServer::TaskEntry, this) == 0) {
        m_Running = false;
        m_Ended = true;
        m_Channel.Close();
        return false;
    }
    return true;
}

void CStartupServer::Stop()
{
    m_Running = false;
    for (int waited = 0; !m_Ended && waited < 5000; waited += 10)
        ComMessages::DelayMs(10);
    m_Channel.Close();
}

void CStartupServer::HandleDatagram(const uint8_t* data, size_t size, uint32_t from, uint16_t port)
{
    CStartupMsg* message = CStartupMsgFactory::Create(data, size);
    if (message == nullptr) {
        ComMessages::CComLockGuard guard(m_Lock);
        ++m_Dropped;
        return;
    }
    Handle(*message, from, port);
    delete message;
}

void CStartupServer::SetModuleAddress(uint32_t moduleAddress)
{
    ComMessages::CComLockGuard guard(m_Lock);
    m_ModuleAddress = moduleAddress;
}

void CStartupServer::TaskEntry(void* self) { static_cast<CStartupServer*>(self)->Loop(); }

void CStartupServer::Loop()
{
    while (m_Running) {
        CStartupMsg* message = nullptr;
        uint32_t from = 0;
        uint16_t port = 0;
        const int r = m_Channel.Receive(message, 100, &from, &port);
        if (r == 0) {
            Handle(*message, from, port);
        } else if (r == -1) {
            ComMessages::CComLockGuard guard(m_Lock);
            ++m_Dropped;
        }
        delete message;
    }
    m_Ended = true;
}

void CStartupServer::Handle(CStartupMsg& message, uint32_t from, uint16_t port)
{
    ComMessages::CComLockGuard guard(m_Lock);
    // Only the module steers this end of the start.
    if (from != m_ModuleAddress) {
        ++m_Dropped;
        Log("startup-server: datagram from %u.%u.%u.%u dropped (not the module)", from >> 24, (from >> 16) & 0xFF,
            (from >> 8) & 0xFF, from & 0xFF);
        return;
    }
    switch (message.GetType()) {
    case CStartupMsg::kRegistrationRequest: {
        m_Registration = static_cast<CStartupMsgRegReq&>(message);
        if (!m_Registered) {
            Log("startup-server: module registered (PCB type %s, location code %u), device mode %u",
                CStartupMsg::TextOf(m_Registration.m_PcbType).c_str(), m_Registration.m_LocationCode,
                m_Reply.m_DeviceMode);
        }
        m_Registered = true;
        if (m_WalkIndex == 0) {
            m_Mask |= StateBit(kWalk[0]);
            m_WalkIndex = 1;
        }
        if (!m_Silent)
            m_Channel.SendTo(m_Reply, from, port);
        break;
    }
    case CStartupMsg::kStateRequest: {
        ++m_StateRequests;
        const uint32_t mask = static_cast<CStartupMsgState&>(message).m_Mask;
        if (mask != m_ModuleMask) {
            m_ModuleMask = mask;
            Log("startup-server: module states 0x%08x: %s", mask, DescribeMask(mask).c_str());
        }
        while (m_Registered && m_WalkIndex < sizeof kWalk / sizeof kWalk[0] && kWalk[m_WalkIndex] != m_HoldBefore) {
            m_Mask |= StateBit(kWalk[m_WalkIndex]);
            ++m_WalkIndex;
        }
        if (!m_Silent)
            m_Channel.SendTo(CStartupMsgState(CStartupMsg::kStateReply, m_Mask), from, port);
        break;
    }
    case CStartupMsg::kApp: {
        const auto& app = static_cast<CStartupMsgApp&>(message);
        SComponent c{CStartupMsg::TextOf(app.m_Name), CStartupMsg::TextOf(app.m_Version), app.m_Value1, app.m_Value2,
                     app.m_Value3};
        Log("startup-server: component %s %s", c.name.c_str(), c.version.c_str());
        m_Components.push_back(c);
        if (!m_Silent)
            m_Channel.SendTo(CStartupMsg(), from, port);
        break;
    }
    case CStartupMsg::kDeviceMode: {
        const auto& request = static_cast<CStartupMsgDeviceMode&>(message);
        m_DeviceModeRequests.push_back({request.m_DeviceMode, request.m_ModeParameter1, request.m_ModeParameter2});
        Log("startup-server: device mode %u requested", request.m_DeviceMode);
        if (!m_Silent)
            m_Channel.SendTo(CStartupMsg(), from, port);
        break;
    }
    default:
        // Too short for its type, or a type the server does not take.
        ++m_Dropped;
        Log("startup-server: malformed or unexpected telegram dropped");
        break;
    }
}

void CStartupServer::SetDeviceMode(uint32_t mode, uint32_t parameter1, uint32_t parameter2, uint32_t flag)
{
    ComMessages::CComLockGuard guard(m_Lock);
    m_Reply.m_DeviceMode = mode;
    m_Reply.m_ModeParameter1 = parameter1;
    m_Reply.m_ModeParameter2 = parameter2;
    m_Reply.m_Flag = flag;
}

void CStartupServer::SetSilent(bool silent)
{
    ComMessages::CComLockGuard guard(m_Lock);
    m_Silent = silent;
}

void CStartupServer::ForceFallback()
{
    ComMessages::CComLockGuard guard(m_Lock);
    m_Mask |= StateBit(FORCE_COM_FALLBACK);
}

void CStartupServer::HoldBefore(uint32_t state)
{
    ComMessages::CComLockGuard guard(m_Lock);
    m_HoldBefore = state;
}

void CStartupServer::Release() { HoldBefore(0); }

void CStartupServer::SetStateMask(uint32_t mask)
{
    ComMessages::CComLockGuard guard(m_Lock);
    m_Mask = mask;
}

void CStartupServer::SetLogger(TLogger logger)
{
    ComMessages::CComLockGuard guard(m_Lock);
    m_Logger = logger;
}

uint32_t CStartupServer::GetStateMask()
{
    ComMessages::CComLockGuard guard(m_Lock);
    return m_Mask;
}

uint32_t CStartupServer::GetModuleStateMask()
{
    ComMessages::CComLockGuard guard(m_Lock);
    return m_ModuleMask;
}

bool CStartupServer::IsRegistered()
{
    ComMessages::CComLockGuard guard(m_Lock);
    return m_Registered;
}

CStartupMsgRegReq CStartupServer::GetRegistration()
{
    ComMessages::CComLockGuard guard(m_Lock);
    return m_Registration;
}

std::vector<CStartupServer::SComponent> CStartupServer::GetComponents()
{
    ComMessages::CComLockGuard guard(m_Lock);
    return m_Components;
}

std::vector<CStartupServer::SDeviceModeRequest> CStartupServer::GetDeviceModeRequests()
{
    ComMessages::CComLockGuard guard(m_Lock);
    return m_DeviceModeRequests;
}

uint32_t CStartupServer::GetStateRequests()
{
    ComMessages::CComLockGuard guard(m_Lock);
    return m_StateRequests;
}

uint32_t CStartupServer::GetDropped()
{
    ComMessages::CComLockGuard guard(m_Lock);
    return m_Dropped;
}

template <class F>
bool CStartupServer::WaitFor(F condition, int timeoutMs)
{
    const uint64_t end = ComMessages::MonotonicMs() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (ComMessages::MonotonicMs() >= end)
            return false;
        ComMessages::DelayMs(10);
    }
}

bool CStartupServer::WaitRegistered(int timeoutMs)
{
    return WaitFor([this] { return IsRegistered(); }, timeoutMs);
}

bool CStartupServer::WaitModuleState(uint32_t state, int timeoutMs)
{
    return WaitFor([this, state] { return (GetModuleStateMask() & StateBit(state)) != 0; }, timeoutMs);
}

bool CStartupServer::WaitComponents(size_t count, int timeoutMs)
{
    return WaitFor([this, count] { return GetComponents().size() >= count; }, timeoutMs);
}

std::string CStartupServer::DescribeMask(uint32_t mask)
{
    std::string text;
    for (uint32_t n = 1; n <= kStartupStateCount; ++n) {
        if ((mask & StateBit(n)) == 0)
            continue;
        if (!text.empty())
            text += ' ';
        text += StartupStateName(n);
    }
    return text;
}

void CStartupServer::Log(const char* format, ...)
{
    if (m_Logger == nullptr)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_Logger(line);
}

} // namespace MainBoard
