// The MMS server with the sample device's directory, started for real
// against the main board's ACSI server over loopback (the ComLink client,
// the report receiver, "tIEC8" with the report engine, the tick task of the
// report timers), its six first GIs done; the main board's value changes
// of GGIO1.Ind1 as internal reports. Used by the report tests and the
// report benchmark.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "CMmsStartManager.h"
#include "CNumIdPath.h"
#include "CTaskController.h"
#include "CTimerTickTask.h"
#include "MmsFirstGi.h"
#include "STaskParameter.h"
#include "SampleModel.h"
#include "ServiceTestSupport.h"

namespace MmsReports::Test {

class CDirectoryWorld : public ServiceTest::CServiceFixture {
public:
    static constexpr const char* kSlots[6] = {"Rp_Measurement", "Rp_Status", "Rp_Config",
                                              "Rp_Setting",     "Rp_Service", "Rp_Desc"};
    static constexpr std::uint16_t kSetUrcbValues = 27;

    ~CDirectoryWorld()
    {
        MMS::CMmsStartManager::GetInstance()->Stop();
        IEC61850::CReportReceiver::GetInstance().Detach(m_Client);
    }

    // Starts everything and runs the first GIs (Ind1 true); false, with
    // the step in `failed`, when a step does not come about.
    bool Start(std::string& failed)
    {
        using ServiceTest::WaitFor;
        auto fail = [&](const char* step) {
            failed = step;
            return false;
        };
        if (!SampleModel::Prepare()) return fail("building the directory file");
        // The report timers run on the module's tick task.
        static const int tick = [] {
            General::CTaskController::GetInstance()->Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000);
            return RCTimerControl::CTimerTickTask::GetInstance()->StartTick();
        }();
        if (tick != 0) return fail("the tick task");
        IEC61850::CReportReceiver::GetInstance().Attach(m_Client);
        if (m_sample.Load() != 0) return fail("loading the directory");
        m_ind1 = m_sample.ObjectPath("GGIO1", "Ind1", m_dttType);
        if (m_ind1.empty()) return fail("GGIO1.Ind1");
        m_Server.SetHandler(kSetUrcbValues, [this](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&,
                                                   ServiceTest::Bytes& out, std::uint8_t&) {
            ++m_enableCount;
            out = ServiceTest::PlainAnswer(0, false);
            return true;
        });
        if (!StartBoth()) return fail("the ComLink");
        MMS::SStartEnvironment env;
        env.settings = {{0, "accessPointName", "", "J"}};
        for (int i = 0; i < 6; ++i) env.settings.push_back({3, kSlots[i], "9/1/" + std::to_string(i + 1), ""});
        env.serverRunning = [] { return true; };
        env.fixedSession = 1;
        env.port = 0;
        env.gooseStart = [] { return 1; };  // no GOOSE interface here
        if (MMS::CMmsStartManager::GetInstance()->StartWith(std::move(env)) != 0) return fail("tIEC8");
        m_app = MMS::CMmsStartManager::GetInstance()->Application();
        if (m_app == nullptr) return fail("the application");
        for (int slot = 0; slot < 6; ++slot) {
            if (!WaitFor([&] { return m_app->Enabler() != nullptr && m_enableCount.load() == slot + 1; }, 10000) ||
                !SendInd1(slot, true, true))
                return fail(kSlots[slot]);
        }
        if (!WaitFor([] { return ::MmsIsFirstGiDone() != 0; }, 10000)) return fail("the first GI");
        if (!WaitFor([&] { return m_app->Main() && m_app->Main()->Transport(); })) return fail("the transport");
        char address[INET_ADDRSTRLEN] = {};
        const in_addr bound{m_Kernel.ModuleAddress()};
        if (inet_ntop(AF_INET, &bound, address, sizeof address) == nullptr) return fail("the module address");
        m_host = address;
        m_port = m_app->Main()->Transport()->ListenPort();
        return true;
    }

    // An internal report of the slot with GGIO1.Ind1 (GI or data change).
    bool SendInd1(int slot, bool gi, bool stVal)
    {
        IEC61850::EntryContainer report;
        report.SetRptID(kSlots[slot]);
        const std::uint16_t options = IEC61850::SFlagWord16::kSequence | IEC61850::SFlagWord16::kReasonCode |
                                      IEC61850::SFlagWord16::kDataReference;
        report.SetOptFlds(IEC61850::SFlagWord16{options});
        report.GetRptSeqInfo()->m_SeqNum = ++m_seq[slot];
        report.GetRptSeqInfo()->m_SubSeqNum = 1;
        report.SetRptClientId(m_app->Enabler()->GetClientId());
        auto* data = new IEC61850::CEntryData();
        data->SetDataReference(SampleModel::PathOf(m_ind1));
        if (gi) data->GetReasonCode()->SetGi(1);
        else data->GetReasonCode()->SetDchg(1);
        m_time += 1ull << 32;
        data->SetValue(SampleModel::StValue(m_dttType, stVal, 0x0000, m_time));
        report.GetReportEntry().AddEntryData(data);
        Orvanta::Korvelan::Scl::CNumIdPath ref(("9/1/" + std::to_string(slot + 1)).c_str());
        const auto packed = ref.GetCompressedPath();
        return m_Server.SendReport(62, options,
                                   ServiceTest::Bytes(packed.GetData(), packed.GetData() + packed.GetLength()),
                                   ComlinkTest::Serialise(report));
    }
    // A change of Ind1 at the main board (Rp_Status).
    bool ChangeInd1(bool stVal) { return SendInd1(1, false, stVal); }

    // A client's local address of this build tree and process.
    std::string Bind(unsigned n) const { return LinkTest::Address(10 + n); }

    SampleModel::CSample m_sample;
    std::vector<std::uint8_t> m_ind1;
    std::string m_dttType;
    MMS::CMmsApplication* m_app = nullptr;
    std::atomic<int> m_enableCount{0};
    std::uint32_t m_seq[6] = {};
    std::uint64_t m_time = (std::uint64_t{1767000100} << 32) | (0x200000u << 8);
    std::string m_host;
    std::uint16_t m_port = 0;
};

}  // namespace MmsReports::Test
