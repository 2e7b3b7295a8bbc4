#include "CTimeSyncSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace MainBoard {
namespace {

// Quality byte of the board's time: synchronised, 10 bits of accuracy.
constexpr std::uint8_t kSyncQuality = 0x0A;
constexpr std::size_t kRuleSize = 50;

std::int64_t ClockNs(clockid_t clock)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void Put32(CTimeSyncSender::TDatagram& d, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

CTimeSyncSender::TDatagram Named(const char* name)
{
    CTimeSyncSender::TDatagram d{};
    std::strncpy(reinterpret_cast<char*>(d.data()), name, 18);
    return d;
}

bool NameIs(const std::uint8_t* d, const char* name)
{
    char field[18] = {};
    std::strncpy(field, name, sizeof field);
    return std::memcmp(d, field, sizeof field) == 0;
}

std::uint64_t NsFactor() { return static_cast<std::uint64_t>(std::llround(1e9 / CTimeSyncSender::kCounterHz * 67108864.0)); }
std::uint64_t FractionFactor()
{
    return static_cast<std::uint64_t>(std::llround(16777216.0 / CTimeSyncSender::kCounterHz * 67108864.0));
}

}  // namespace

CTimeSyncSender::CTimeSyncSender(TPrinter printer) : m_Printer(std::move(printer)) {}

CTimeSyncSender::~CTimeSyncSender() { Stop(); }

std::uint32_t CTimeSyncSender::CounterAt(std::int64_t monotonicNs)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<double>(monotonicNs) * kCounterHz / 1e9));
}

CTimeSyncSender::TDatagram CTimeSyncSender::SyncDatagram(std::int64_t utcNs, std::uint32_t counter, std::uint8_t quality)
{
    TDatagram d = Named("DtmSynctime2Com");
    if (utcNs < 0) utcNs = 0;
    const auto seconds = static_cast<std::uint32_t>(utcNs / 1000000000LL);
    const auto ns = static_cast<std::uint32_t>(utcNs % 1000000000LL);
    // The time stamp: seconds in the high word; the fraction of the second
    // in units of 2^-24 s and the quality byte in the low word.
    const auto fraction = static_cast<std::uint32_t>((static_cast<std::uint64_t>(ns) << 24) / 1000000000ULL);
    Put32(d, 18, (fraction << 8) | quality);
    Put32(d, 22, seconds);
    Put32(d, 26, ns);
    Put32(d, 30, counter);
    return d;
}

CTimeSyncSender::TDatagram CTimeSyncSender::ParametersDatagram(const SParameters& p)
{
    TDatagram d = Named("DtmParameters2Com");
    Put32(d, 18, p.maxDeviationNs);
    Put32(d, 30, p.filterWeight);
    Put32(d, 42, static_cast<std::uint32_t>(p.zoneMinutes));
    Put32(d, 46, static_cast<std::uint32_t>(p.daylightMinutes));
    Put32(d, 50, static_cast<std::uint32_t>(p.dateFormat));
    d[54] = p.daylightInUse ? 1 : 0;
    std::memcpy(d.data() + 55, p.rule.data(), std::min(p.rule.size(), kRuleSize - 1));
    Put32(d, 105, p.version);
    return d;
}

CTimeSyncSender::TDatagram CTimeSyncSender::RatesDatagram()
{
    TDatagram d = Named("DtmAvVals2Com");
    Put32(d, 18, static_cast<std::uint32_t>(kNominalRate));
    Put32(d, 22, static_cast<std::uint32_t>(kNominalRate - kNominalRate / 1000));
    Put32(d, 26, static_cast<std::uint32_t>(kNominalRate + kNominalRate / 1000));
    const std::uint64_t ns = NsFactor(), fraction = FractionFactor();
    Put32(d, 30, static_cast<std::uint32_t>(ns));
    Put32(d, 34, static_cast<std::uint32_t>(ns >> 32));
    Put32(d, 38, static_cast<std::uint32_t>(fraction));
    Put32(d, 42, static_cast<std::uint32_t>(fraction >> 32));
    return d;
}

bool CTimeSyncSender::IsParameterRequest(const std::uint8_t* data, std::size_t size, std::uint32_t& version)
{
    if (data == nullptr || size != kDatagramSize || !NameIs(data, "DtmParameters2Com")) return false;
    version = 0;
    for (int i = 0; i < 4; ++i) version |= static_cast<std::uint32_t>(data[105 + i]) << (8 * i);
    return true;
}

bool CTimeSyncSender::Start(const std::string& address, const std::string& moduleAddress, std::uint16_t port)
{
    in_addr own{}, module{};
    if (::inet_pton(AF_INET, address.c_str(), &own) != 1 || ::inet_pton(AF_INET, moduleAddress.c_str(), &module) != 1)
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr = own;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return false;
    }
    m_Socket = fd;
    m_Module = module.s_addr;
    m_Port = port;
    m_Stop = false;
    m_Thread = std::thread([this] { Loop(); });
    return true;
}

void CTimeSyncSender::Stop()
{
    m_Stop = true;
    if (m_Thread.joinable()) m_Thread.join();
    if (m_Socket >= 0) ::close(m_Socket);
    m_Socket = -1;
}

void CTimeSyncSender::SetOffsetMs(std::int64_t offsetMs)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_OffsetMs = offsetMs;
}

void CTimeSyncSender::SetPeriodMs(int periodMs)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_PeriodMs = std::max(10, periodMs);
}

void CTimeSyncSender::SetSending(bool on)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Sending = on;
}

void CTimeSyncSender::SetZone(std::int32_t zoneMinutes, std::int32_t daylightMinutes, bool daylightInUse,
                              const std::string& rule)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Parameters.zoneMinutes = zoneMinutes;
    m_Parameters.daylightMinutes = daylightMinutes;
    m_Parameters.daylightInUse = daylightInUse;
    m_Parameters.rule = rule.substr(0, kRuleSize - 1);
    ++m_Parameters.version;
    m_ParametersDue = true;
}

std::string CTimeSyncSender::Describe() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return std::string(m_Sending ? "sending" : "stopped") + ", every " + std::to_string(m_PeriodMs) + " ms, offset " +
           std::to_string(m_OffsetMs) + " ms, parameters version " + std::to_string(m_Parameters.version) + " (zone " +
           std::to_string(m_Parameters.zoneMinutes) + " min, daylight saving " +
           std::to_string(m_Parameters.daylightMinutes) + " min" + (m_Parameters.daylightInUse ? " in use" : "") +
           "), " + std::to_string(m_Syncs) + " syncs sent, " + std::to_string(m_Requests) + " requests, " +
           std::to_string(m_Dropped) + " datagrams dropped";
}

void CTimeSyncSender::Send(const TDatagram& datagram)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_Port);
    to.sin_addr.s_addr = m_Module;
    // A module that is not up yet refuses the datagram (ICMP): nothing to do.
    (void)::sendto(m_Socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void CTimeSyncSender::SendParameters(const char* why)
{
    SParameters p;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        p = m_Parameters;
        m_ParametersDue = false;
    }
    Send(ParametersDatagram(p));
    Send(RatesDatagram());
    m_Printer("time-sync: sent DtmParameters2Com version " + std::to_string(p.version) + " and DtmAvVals2Com (" +
              why + ")");
}

void CTimeSyncSender::SendSync()
{
    std::int64_t offsetMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        offsetMs = m_OffsetMs;
        ++m_Syncs;
    }
    // Time and counter taken together: the counter of this very instant.
    const std::int64_t mono = ClockNs(CLOCK_MONOTONIC);
    const std::int64_t utc = ClockNs(CLOCK_REALTIME) + offsetMs * 1000000LL;
    Send(SyncDatagram(utc, CounterAt(mono), kSyncQuality));
}

void CTimeSyncSender::Handle(const std::uint8_t* data, long size, std::uint32_t from)
{
    if (size != static_cast<long>(kDatagramSize) || from != m_Module) {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            first = m_Dropped++ == 0;
        }
        if (first) {
            char text[INET_ADDRSTRLEN] = {};
            in_addr a{};
            a.s_addr = from;
            ::inet_ntop(AF_INET, &a, text, sizeof text);
            m_Printer("time-sync: dropped a datagram of " + std::to_string(size) + " bytes from " + text +
                      " (only 109-byte datagrams of the module are taken; further ones are counted)");
        }
        return;
    }
    std::uint32_t has = 0;
    if (!IsParameterRequest(data, static_cast<std::size_t>(size), has)) return;  // the module sends nothing else
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_Requests;
    }
    m_Printer("time-sync: the module asks for the parameters (it holds version " + std::to_string(has) + ")");
    SendParameters("asked for");
    SendSync();
}

void CTimeSyncSender::Loop()
{
    SendParameters("start");
    auto next = std::chrono::steady_clock::now();
    bool first = true;
    while (!m_Stop) {
        int period = 0;
        bool sending = false, parametersDue = false;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            period = m_PeriodMs;
            sending = m_Sending;
            parametersDue = m_ParametersDue;
        }
        if (parametersDue) SendParameters("changed");
        const auto now = std::chrono::steady_clock::now();
        if (now >= next) {
            next = now + std::chrono::milliseconds(period);
            if (sending) {
                SendSync();
                if (first) m_Printer("time-sync: DtmSynctime2Com goes to the module every " + std::to_string(period) + " ms");
                first = false;
            }
        }
        pollfd in = {m_Socket, POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        if (::poll(&in, 1, static_cast<int>(std::clamp<long long>(wait, 1, 50))) > 0) {
            std::uint8_t buffer[512];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const long got = ::recvfrom(m_Socket, buffer, sizeof buffer, MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &length);
            if (got >= 0) Handle(buffer, got, from.sin_addr.s_addr);
        }
    }
}

}  // namespace MainBoard
