// The mapping against the simulated main board's internal reports over
// loopback, as a fixture: the main board's device model of an SCL of the
// test data (the same file the object directory was built from) answers the
// six enables, sends their general interrogations attribute by attribute,
// and reports changes; the ComLink client and the report registry deliver
// them to the mapping, whose main task pass writes them into the MMS
// variable memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CAcsiReportEnabler.h"
#include "CConfigPublisher.h"
#include "CInternalReports.h"
#include "CMmsMapping.h"
#include "CSclDevice.h"
#include "SampleModel.h"
#include "SchemaFactory.h"
#include "SimBodies.h"
#include "ServiceTestSupport.h"

namespace MainBoardTest {

using namespace MMS;
using namespace ServiceTest;

constexpr std::uint16_t kSetUrcbValues = 27;

struct SChange {
    std::string component;  // "domain/variable:component"
    std::uint8_t reason;
};

class CMainBoardReports : public ::testing::Test, public CServiceFixture {
protected:
    // The SCL of the test data, the port letter of its naming access point
    // and the fewest mapping entries its directory binds.
    // `build` makes the directory file in this process (none: iec8build).
    CMainBoardReports(const char* scl, const char* port, int minEntries,
                      std::function<bool(const std::string&)> build = {})
        : m_scl(scl), m_port(port), m_minEntries(minEntries), m_build(std::move(build))
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(SampleModel::Prepare(m_scl, m_build));
        Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
        std::string error;
        ASSERT_TRUE(m_device.Load(std::string(IEC8_TEST_DATA_DIR) + "/" + m_scl, "", error)) << error;
        IEC61850::CReportReceiver::GetInstance().Attach(m_Client);
        ASSERT_EQ(m_sample.Load(m_port), 0);
        ASSERT_GT(m_mapping.Build(m_sample.m_dir.ParDb().GetImage(), m_sample.m_vmd), m_minEntries);
        m_reports = std::make_unique<MainBoard::CInternalReports>(m_Server, m_device, m_modelLock,
                                                                  [](const std::string&) {});
        m_Server.SetHandler(kSetUrcbValues, [this](const MainBoard::CAcsiServer::SRequest& request, std::uint16_t&,
                                                   Bytes& out, std::uint8_t& error) {
            std::string name;
            if (!m_reports->OnSetUrcbValues(request.telegram, name)) {
                error = 3;
                return false;
            }
            out = PlainAnswer(0, false);
            return true;
        });
        m_mapping.SetChangeHook([this](const SMappingEntry& entry, std::uint32_t index, std::uint8_t reason) {
            const char* name = entry.variable->type[index].name;
            m_changes.push_back({entry.name + ":" + (name != nullptr ? name : ""), reason});
        });
    }
    void TearDown() override { IEC61850::CReportReceiver::GetInstance().Detach(m_Client); }

    // Lets the main board send what is due and the main task take it, until
    // nothing more arrives.
    void Exchange()
    {
        for (int round = 0; round < 50; ++round) {
            m_reports->Poll();
            if (!WaitFor([this] { return m_mapping.QueuedCount() > 0; }, 500)) return;
            // A report in segments arrives telegram by telegram.
            std::size_t queued = 0;
            do {
                queued = m_mapping.QueuedCount();
                WaitFor([&] { return m_mapping.QueuedCount() != queued; }, 50);
            } while (m_mapping.QueuedCount() != queued);
            m_mapping.ProcessQueued(m_now);
        }
    }

    // The main board changes one attribute of its model and reports it.
    void Change(const std::string& reference, const std::string& value, std::uint16_t quality = 0,
                std::uint64_t timeMs = 0)
    {
        MainBoard::SDataAttribute* a = m_device.Find(reference);
        ASSERT_NE(a, nullptr) << reference;
        a->value = value;
        a->quality = quality;
        if (timeMs != 0) a->timeMs = timeMs;
        m_reports->ReportChange(*a);
    }

    const std::uint8_t* Memory(const char* domain, const char* item)
    {
        MmsKit::SSubVariable sub;
        return m_sample.m_vmd.FindSubVariable(MmsKit::Scope::Domain, m_sample.m_vmd.FindDomain(domain), item, sub) == 0
                   ? sub.data
                   : nullptr;
    }

    std::uint8_t ReasonOf(const std::string& component)
    {
        for (const SChange& c : m_changes)
            if (c.component == component) return c.reason;
        return 0xFF;
    }

    // Enables the six internal reports with their first GI and lets the
    // exchange run until nothing more arrives.
    void EnableReports()
    {
        TAppSettings settings = {{0, "accessPointName", "", m_port}};
        for (const auto& r : MainBoard::CConfigPublisher::InternalReports()) settings.push_back({3, r.name, r.path, ""});
        m_mapping.Init(settings, m_now);
        Exchange();
    }

    const char* m_scl;
    const char* m_port;
    int m_minEntries;
    std::function<bool(const std::string&)> m_build;
    MainBoard::CSclDevice m_device;
    std::mutex m_modelLock;
    std::unique_ptr<MainBoard::CInternalReports> m_reports;
    SampleModel::CSample m_sample;
    CAcsiReportEnabler m_enabler{1, m_mapping, 3000};
    CMmsMapping m_mapping{m_enabler};
    std::vector<SChange> m_changes;
    std::uint64_t m_now = 0;
};

}  // namespace MainBoardTest
