// Loopback benchmarks of the ComLink service layer against the main board's
// ACSI server (mainboard_acsi), all in one run:
//  - a plain TCP echo whose request and answer have the sizes of the
//    SETDATAVALUES request and answer telegrams (the machine's floor),
//  - AcsiSetDataValues of one INT32 value, forwarded by the dispatcher through
//    the ComLink client, round trip (goal: at most twice the echo),
//  - internal reports of 100 entries sent by the server (SendReport) and
//    handed to a sink registered with CRegister4Rpts, per second.
#include "Ratios.h"
#include "TcpEcho.h"
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AcsiCalls.h"
#include "CAcsiServer.h"
#include "CDTT_ValueContainer.h"
#include "CEntry.h"
#include "CIEC61850ServiceDispatcher.h"
#include "CRegister4Rpts.h"
#include "CStringIdConverter.h"
#include "DttRecords.h"
#include "Clink_SCSM.h"
#include "ComLinkTelegram.h"
#include "InProcessHost.h"

using namespace IEC61850;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint16_t kSetDataValues = 8;
constexpr std::uint16_t kReportCode = 62;
constexpr int kEntries = 100;

// Loopback address and port of this build tree and process, so that
// parallel runs do not meet.
std::uint32_t Hash()
{
    unsigned h = 2166136261u;
    for (const char* p = COMLINK_BENCH_TREE; *p != 0; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return (h ^ static_cast<unsigned>(::getpid())) * 16777619u;
}
std::string Address(unsigned last) { return "127.23." + std::to_string(1 + Hash() % 250) + "." + std::to_string(last); }
std::uint16_t Port(unsigned offset) { return static_cast<std::uint16_t>(20000 + (Hash() >> 8) % 30000 + offset); }

template <class T>
Bytes Serialise(T& body)
{
    Bytes bytes(static_cast<std::size_t>(body.GetSize()) + 64);
    int position = 0;
    body.Write(bytes.data(), &position);
    bytes.resize(static_cast<std::size_t>(position));
    return bytes;
}

tCompressedPath Path(std::uint32_t length)
{
    Bytes b(length);
    for (std::uint32_t i = 0; i < length; ++i) b[i] = static_cast<std::uint8_t>(0x21 + i);
    tCompressedPath p;
    p.Set(length, b.data());
    return p;
}

std::int32_t StringId(const char* text)
{
    return static_cast<std::int32_t>(
        Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId(text));
}

// The main board's ACSI server and the ComLink client with the dispatcher
// sending through it, started once for the whole run.
struct SLink {
    SLink()
    {
        Host::BindInProcess(Host::SHostSettings::ForTests());
        KOR_COM::CIEC61850ServiceDispatcher::GetInstance().Startup();
        KOR_COM::CIEC61850Client::GetInstance().SetLink(&client);
        CRespBuffer ok;
        ok.SetResult(0, false);
        answer = Serialise(ok);
        server.SetHandler(kSetDataValues, [this](const MainBoard::CAcsiServer::SRequest& r, std::uint16_t&, Bytes& out,
                                                 std::uint8_t&) {
            requestSize = r.telegram.size();
            out = answer;
            return true;
        });
        KOR_COM::SCSM::Clink_SCSM::SSettings s;
        s.serverAddress = Address(2);
        s.serverPort = Port(0);
        s.localAddress = Address(1);
        s.handshakeTimeoutMs = 2000;
        s.minRetryMs = 20;
        s.maxRetryMs = 200;
        started = server.Start(s.serverAddress, s.serverPort);
        client.Configure(s);
        started = started && client.Start() == 0;
        CReportReceiver::GetInstance().Attach(client);
    }
    ~SLink()
    {
        CReportReceiver::GetInstance().Detach(client);
        client.Stop();
        server.Stop();
        KOR_COM::CIEC61850Client::GetInstance().SetLink(nullptr);
    }

    MainBoard::CAcsiServer server;
    KOR_COM::SCSM::Clink_SCSM client;
    Bytes answer;
    std::atomic<std::size_t> requestSize{0};
    bool started = false;
};

// Made in main and taken down there, before the singletons it uses go.
SLink* g_Link = nullptr;
SLink& Link() { return *g_Link; }

// The link, or null with the benchmark marked as failed.
SLink* Started(benchmark::State& state)
{
    if (Link().started) return &Link();
    state.SkipWithError("link did not start");
    return nullptr;
}

// The SETDATAVALUES request body of one INT32 value, as AcsiSetDataValues makes it.
void OneValueRequest(CSetSGOrDataValuesReq& q)
{
    const tCompressedPath ref = Path(6);
    q.SetObjectReference(ref);
    q.SetFC(StringId("ST"));
    const std::int32_t v = 42;
    q.GetValues().Add(FirmwareBase::CreateDttContainer(ref, FirmwareBase::DTT_INT32, &v));
}

CRespBufferPtr<CRespBuffer> SetOneValue(std::int32_t fc, const tCompressedPath& ref)
{
    CValueList values;
    const std::int32_t v = 42;
    values.Add(FirmwareBase::CreateDttContainer(ref, FirmwareBase::DTT_INT32, &v));
    return AcsiSetDataValues(3, ref, fc, values, 2000, 0);
}

// Sizes of the request telegram (as the server received it) and of the
// answer telegram (header as for the request, then the answer body).
struct SSizes {
    std::size_t request = 0, answer = 0;
};
SSizes TelegramSizes()
{
    SLink& l = Link();
    SetOneValue(StringId("ST"), Path(6));
    SSizes s;
    s.request = l.requestSize.load();
    const std::size_t header = s.request - static_cast<std::size_t>([] {
        CSetSGOrDataValuesReq q;
        OneValueRequest(q);
        return q.GetSize();
    }());
    s.answer = header + l.answer.size();
    return s;
}

void BM_TcpEchoOfTelegramSizes(benchmark::State& state)
{
    if (Started(state) == nullptr) return;
    const SSizes sizes = TelegramSizes();
    Bench::RunTcpEcho(state, Address(3), Port(1), sizes.request, sizes.answer);
}
BENCHMARK(BM_TcpEchoOfTelegramSizes)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SetDataValuesRoundTrip(benchmark::State& state)
{
    if (Started(state) == nullptr) return;
    const std::int32_t fc = StringId("ST");
    const tCompressedPath ref = Path(6);
    for (auto _ : state) {
        CRespBufferPtr<CRespBuffer> r = SetOneValue(fc, ref);
        if (!r || r->IsNegative()) {
            state.SkipWithError("SetDataValues failed");
            break;
        }
    }
    const SSizes sizes = TelegramSizes();
    state.counters["request_bytes"] = static_cast<double>(sizes.request);
    state.counters["answer_bytes"] = static_cast<double>(sizes.answer);
}
BENCHMARK(BM_SetDataValuesRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same telegram through the ComLink client alone (no dispatcher), to
// show which part of the round trip the dispatcher's hand-over takes.
class CAnswerReader : public KOR_COM::SCSM::IBodyReader {
public:
    int Read(const std::uint8_t*, std::uint32_t length, std::uint32_t& position) override
    {
        position = length;
        return 0;
    }
    void SetFailure(std::int32_t serviceError) override { m_Failure = serviceError; }
    std::int32_t m_Failure = 0;
};
class CRequestWriter : public KOR_COM::SCSM::IBodyWriter {
public:
    explicit CRequestWriter(Bytes bytes) : m_Bytes(std::move(bytes)) {}
    std::uint32_t GetSize() const override { return static_cast<std::uint32_t>(m_Bytes.size()); }
    int Write(std::uint8_t* buffer, std::uint32_t& position) const override
    {
        std::copy(m_Bytes.begin(), m_Bytes.end(), buffer + position);
        position += GetSize();
        return 0;
    }
    Bytes m_Bytes;
};

void BM_ComLinkCallRoundTrip(benchmark::State& state)
{
    SLink* link = Started(state);
    if (link == nullptr) return;
    SLink& l = *link;
    CSetSGOrDataValuesReq q;
    OneValueRequest(q);
    const CRequestWriter body(Serialise(q));
    for (auto _ : state) {
        CAnswerReader answer;
        KOR_COM::SCSM::CComLinkCall call(kSetDataValues, 3, &body, &answer);
        if (l.client.Call(call, 2000) != 0 || answer.m_Failure != 0) {
            state.SkipWithError("ComLink call failed");
            break;
        }
    }
    state.counters["request_bytes"] = static_cast<double>(l.requestSize.load());
}
BENCHMARK(BM_ComLinkCallRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Counts what reaches it; the report is deleted by the registry afterwards.
class CCountingSink : public IReportProcessing {
public:
    int RptProcess(const tCompressedPath&, General::TAutoPtr<EntryContainer>& report) override
    {
        m_Entries += static_cast<int>(report->GetReportEntry().GetEntryDataCount());
        ++m_Reports;
        return 0;
    }
    std::atomic<std::int64_t> m_Reports{0};
    std::atomic<std::int64_t> m_Entries{0};
};

Bytes ReportBody(std::uint32_t clientId, std::uint16_t seq)
{
    EntryContainer report;
    report.SetRptID("Rp_Bench");
    report.SetOptFlds(SFlagWord16{SFlagWord16::kSequence | SFlagWord16::kReasonCode});
    report.GetRptSeqInfo()->m_SeqNum = seq;
    report.SetRptClientId(clientId);
    const tCompressedPath ref = Path(12);
    for (int i = 0; i < kEntries; ++i) {
        auto* data = new CEntryData();
        data->GetReasonCode()->SetDchg(1);
        const std::int32_t v = i;
        data->SetValue(FirmwareBase::CreateDttContainer(ref, FirmwareBase::DTT_INT32, &v));
        report.GetReportEntry().AddEntryData(data);
    }
    return Serialise(report);
}

void BM_InternalReports100Entries(benchmark::State& state)
{
    SLink* link = Started(state);
    if (link == nullptr) return;
    SLink& l = *link;
    CCountingSink sink;
    const std::uint32_t id = CRegister4Rpts::GetInstance().Register(&sink);
    const Bytes body = ReportBody(id, 1);
    const Bytes rcb{0x21, 0x22, 0x23, 0x24};
    const std::uint16_t w = SFlagWord16::kSequence | SFlagWord16::kReasonCode;
    const int batch = 100;
    std::int64_t sent = 0;
    for (auto _ : state) {
        for (int n = 0; n < batch; ++n)
            if (!l.server.SendReport(kReportCode, w, rcb, body)) state.SkipWithError("SendReport failed");
        sent += batch;
        // Received means handed to the sink: wait for the batch (bounded).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (sink.m_Reports.load() < sent && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    }
    state.counters["reports/s"] =
        benchmark::Counter(static_cast<double>(sink.m_Reports.load()), benchmark::Counter::kIsRate);
    state.counters["entries/report"] =
        sink.m_Reports.load() > 0 ? static_cast<double>(sink.m_Entries.load() / sink.m_Reports.load()) : 0.0;
    state.counters["body_bytes"] = static_cast<double>(body.size());
    state.counters["lost"] = static_cast<double>(sent - sink.m_Reports.load());
    CRegister4Rpts::GetInstance().Unregister(id);
}
BENCHMARK(BM_InternalReports100Entries)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    g_Link = new SLink();
    Bench::CRatioReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\nratios (one run):\n");
    Bench::PrintRatio("AcsiSetDataValues round trip / TCP echo", r.Time("BM_SetDataValuesRoundTrip"),
                      r.Time("BM_TcpEchoOfTelegramSizes"), "goal <= 2.5");
    Bench::PrintRatio("Clink_SCSM::Call round trip / TCP echo", r.Time("BM_ComLinkCallRoundTrip"),
                      r.Time("BM_TcpEchoOfTelegramSizes"), "the call path alone");
    benchmark::Shutdown();
    delete g_Link;
    return 0;
}
