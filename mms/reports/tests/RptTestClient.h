// The kit's MMS client as the report tests use it: InformationReports read
// along their OptFlds, writes and reads of one domain's items, a bounded
// wait for reports, and tshark's verdict on a capture of them.
#pragma once

#include "CCapture.h"
#include "CMmsClient.h"
#include "mvl61850_rpt.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace MmsReports::Test {

namespace Mms = MmsKit::Mms;
namespace Client = MmsKit::Client;
using MmsKit::KitTest::CCapture;
using MmsKit::KitTest::Shell;

// One received report, read along its OptFlds as a client does.
struct SReport {
    std::string rptId;
    std::vector<bool> opt;
    std::uint64_t sqNum = 0;
    std::string datSet;
    bool bufOvfl = false;
    std::vector<std::uint8_t> entryId;
    std::uint64_t confRev = 0;
    bool segmented = false;
    std::uint64_t subSeqNum = 0;
    bool more = false;
    std::vector<bool> inclusion;
    std::vector<Mms::SMmsData> values;
    std::vector<std::uint8_t> reasons;
};

inline bool Bit(const Mms::SMmsData& d, std::size_t i) { return i < d.bitCount && BitGet(d.bytes.data(), i); }

inline bool Parse(const Mms::SInformationReport& r, SReport& out)
{
    std::size_t i = 0;
    auto next = [&]() -> const Mms::SMmsData* { return i < r.results.size() ? &r.results[i++].data : nullptr; };
    const Mms::SMmsData* d = next();
    if (!d || d->kind != Mms::DataKind::VisibleString) return false;
    out.rptId = d->text;
    if (!(d = next()) || d->kind != Mms::DataKind::BitString || d->bitCount != 10) return false;
    for (std::size_t b = 0; b < 10; ++b) out.opt.push_back(Bit(*d, b));
    if (out.opt[OPT_SQNUM] && (d = next())) out.sqNum = d->unsignedValue;
    if (out.opt[OPT_TIMESTAMP] && !(d = next())) return false;
    if (out.opt[OPT_DATSET] && (d = next())) out.datSet = d->text;
    if (out.opt[OPT_BUFOVFL] && (d = next())) out.bufOvfl = d->boolean;
    if (out.opt[OPT_ENTRYID] && (d = next())) out.entryId = d->bytes;
    if (out.opt[OPT_CONFREV] && (d = next())) out.confRev = d->unsignedValue;
    out.segmented = out.opt[OPT_SEGMENT];
    if (out.segmented) {
        if (!(d = next())) return false;
        out.subSeqNum = d->unsignedValue;
        if (!(d = next())) return false;
        out.more = d->boolean;
    }
    if (!(d = next()) || d->kind != Mms::DataKind::BitString) return false;
    std::size_t count = 0;
    for (std::size_t b = 0; b < d->bitCount; ++b) {
        out.inclusion.push_back(Bit(*d, b));
        count += out.inclusion.back();
    }
    if (out.opt[OPT_DATAREF]) i += count;
    for (std::size_t k = 0; k < count; ++k)
        if ((d = next())) out.values.push_back(*d);
    if (out.opt[OPT_REASON])
        for (std::size_t k = 0; k < count; ++k)
            if ((d = next())) out.reasons.push_back(d->bytes.empty() ? 0 : d->bytes[0]);
    return i == r.results.size();
}

class CClient {
public:
    explicit CClient(std::int32_t maxPdu = 65536)
    {
        Client::SClientConfig cfg;
        cfg.initiate.localDetail = maxPdu;
        m_client = std::make_unique<Client::CMmsClient>(cfg);
        m_client->OnReport([this](const Mms::SInformationReport& r) {
            SReport p;
            if (Parse(r, p)) reports.push_back(p);
            else ++bad;
        });
    }
    int Connect(const std::string& host, std::uint16_t port, const std::string& bind)
    {
        return m_client->Connect(host, port, bind);
    }
    // 0 success, else the DataAccessError (or -1 when no answer).
    int Write(const std::string& item, const Mms::SMmsData& v)
    {
        Mms::SWriteResult r;
        if (m_client->Write({Mms::Scope::Domain, domain, item}, v, r) != 0) return -1;
        return r.success ? 0 : r.error;
    }
    int Read(const std::string& item, Mms::SMmsData& out)
    {
        Mms::SAccessResult r;
        if (m_client->Read({Mms::Scope::Domain, domain, item}, r) != 0 || !r.success) return -1;
        out = r.data;
        return 0;
    }
    // Waits until `count` reports have arrived, at most ms.
    bool WaitReports(std::size_t count, int ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (reports.size() < count && std::chrono::steady_clock::now() < end) m_client->WaitReport(50);
        return reports.size() >= count;
    }
    int Release() { return m_client->Release(); }
    Client::CMmsClient& Kit() { return *m_client; }

    std::vector<SReport> reports;
    int bad = 0;
    std::string domain = "LD0";   // of the items written and read

private:
    std::unique_ptr<Client::CMmsClient> m_client;
};

// Checks that tshark decodes every InformationReport of the capture with
// no malformed or expert mark; the number of reports seen.
inline int TsharkReports(CCapture& cap, const std::string& pcap, std::uint16_t port, std::string& marks)
{
    cap.Stop();
    if (!cap.Ok() || Shell("command -v tshark").empty()) return -1;
    const std::string decode = "tshark -r " + pcap + " -d tcp.port==" + std::to_string(port) + ",tpkt ";
    marks = Shell(decode + "-Y '" + MmsKit::KitTest::kMarkedFrames + "' 2>/dev/null");
    return std::atoi(Shell(decode + "-Y mms.informationReport_element 2>/dev/null | wc -l").c_str());
}


}  // namespace MmsReports::Test
