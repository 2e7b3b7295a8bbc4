#pragma once
// The main board's time-sync sender: UDP 13173 on the main board's address.
// Every period it sends the module a "DtmSynctime2Com" with the board's time
// and the clock counter at which that time held; on the module's
// "DtmParameters2Com" request (and whenever the parameters change) it sends
// the localisation and discipline parameters ("DtmParameters2Com") and the
// clock rates and counter factors ("DtmAvVals2Com"). Every datagram is 109
// bytes: the name zero padded over bytes 0 to 17, then little-endian words.
//
// The clock counter is the one the host publishes in the module's time
// region: 66.67 MHz counts of the monotonic clock, which both processes of
// one machine share. Only datagrams of exactly 109 bytes from the module's
// address are taken.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace MainBoard {

class CTimeSyncSender {
public:
    static constexpr std::size_t kDatagramSize = 109;
    static constexpr std::uint16_t kPort = 13173;
    static constexpr double kCounterHz = 66670000.0;
    static constexpr std::int32_t kNominalRate = 0x6000000;
    using TDatagram = std::array<std::uint8_t, kDatagramSize>;
    using TPrinter = std::function<void(const std::string& line)>;

    struct SParameters {
        std::uint32_t maxDeviationNs = 1000000;  // the module sets its clock beyond 1 ms
        std::uint32_t filterWeight = 768;        // of 1024: the nominal rate weighs three quarters
        std::int32_t zoneMinutes = 0, daylightMinutes = 0;
        std::int32_t dateFormat = 2;  // year-month-day
        bool daylightInUse = false;
        std::string rule;  // "TZ" rule text, at most 49 characters
        std::uint32_t version = 1;
    };

    explicit CTimeSyncSender(TPrinter printer);
    ~CTimeSyncSender();
    CTimeSyncSender(const CTimeSyncSender&) = delete;
    CTimeSyncSender& operator=(const CTimeSyncSender&) = delete;

    // Binds address:port and starts sending to moduleAddress:port; false
    // when the address is no IPv4 address or the port cannot be bound.
    bool Start(const std::string& address, const std::string& moduleAddress, std::uint16_t port = kPort);
    void Stop();

    // The switches of the command input.
    void SetOffsetMs(std::int64_t offsetMs);
    void SetPeriodMs(int periodMs);
    void SetSending(bool on);
    // New localisation: a new parameter set version, sent at once.
    void SetZone(std::int32_t zoneMinutes, std::int32_t daylightMinutes, bool daylightInUse, const std::string& rule);
    std::string Describe() const;

    // The datagrams, field by field.
    static TDatagram SyncDatagram(std::int64_t utcNs, std::uint32_t counter, std::uint8_t quality);
    static TDatagram ParametersDatagram(const SParameters& parameters);
    static TDatagram RatesDatagram();
    // True for the module's "DtmParameters2Com" request (109 bytes, the name
    // over all 18 bytes), with the parameter version the module holds.
    static bool IsParameterRequest(const std::uint8_t* data, std::size_t size, std::uint32_t& version);
    // The clock counter at a time of the monotonic clock.
    static std::uint32_t CounterAt(std::int64_t monotonicNs);
    // One datagram received at the port from the address (network byte
    // order): the module's parameter request is answered with the
    // parameters, the rates and a sync; anything else is counted and
    // dropped (the first one said).
    void Handle(const std::uint8_t* data, long size, std::uint32_t from);

private:
    void Loop();
    void Send(const TDatagram& datagram);
    void SendParameters(const char* why);
    void SendSync();

    TPrinter m_Printer;
    int m_Socket = -1;
    std::uint32_t m_Module = 0;  // network byte order
    std::uint16_t m_Port = kPort;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    mutable std::mutex m_Lock;
    SParameters m_Parameters;
    std::int64_t m_OffsetMs = 0;
    int m_PeriodMs = 1000;
    bool m_Sending = true;
    bool m_ParametersDue = false;
    unsigned long m_Syncs = 0, m_Requests = 0, m_Dropped = 0;
};

}  // namespace MainBoard
