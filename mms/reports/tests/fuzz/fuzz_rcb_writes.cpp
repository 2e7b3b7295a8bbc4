// Client writes and reads of report control block attributes with any
// values, mixed with value changes and report-pipe services, on one
// association of the server engine. Input: records of [selector][length]
// [value bytes]; the selector picks the block, the attribute and whether
// a value change or a read goes with it.
#include "FuzzServerWorld.h"
#include "MmsPdu.h"
#include "RcbTestModel.h"
#include "Services.h"
#include "mvl61850_rpt.h"

#include <cstdlib>
#include <cstring>

using namespace MmsKit;
using namespace MmsReports;

namespace {

class CStubTimer : public IRptTimer {
public:
    void Start(std::uint32_t) override { m_running = true; }
    void Stop() override { m_running = false; }
    bool IsRunning() const override { return m_running; }

private:
    bool m_running = false;
};

struct SAttr {
    const char* name;
    Mms::DataKind kind;
};
const SAttr kAttrs[] = {
    {"RptID", Mms::DataKind::VisibleString}, {"RptEna", Mms::DataKind::Boolean},
    {"Resv", Mms::DataKind::Boolean},        {"DatSet", Mms::DataKind::VisibleString},
    {"OptFlds", Mms::DataKind::BitString},   {"BufTm", Mms::DataKind::Unsigned},
    {"TrgOps", Mms::DataKind::BitString},    {"IntgPd", Mms::DataKind::Unsigned},
    {"GI", Mms::DataKind::Boolean},          {"PurgeBuf", Mms::DataKind::Boolean},
    {"EntryID", Mms::DataKind::OctetString}, {"ResvTms", Mms::DataKind::Integer},
    {"MaxOutReports", Mms::DataKind::Unsigned}, {"SqNum", Mms::DataKind::Unsigned},
};

struct SWorld {
    FuzzTest::SServerWorld kit;   // engine with stub ports (its own small model stays unused)
    FuzzTest::SAssociateStream associate;
    std::uint8_t ggio[4 * Test::kIndSize] = {};
    std::uint8_t lln0[1024] = {};
    std::vector<std::uint8_t> brcbMemory = std::vector<std::uint8_t>(kBrcbMemorySize);
    std::vector<RptCtrl*> pipe;
    RptCtrl* blocks[2] = {};
    Test::SRcbModel model;

    SWorld()
    {
        model = Test::BuildRcbModel(*kit.vmd, kit.types, ggio, sizeof ggio, lln0, sizeof lln0);
        SRptEnv env;
        env.server = kit.server.get();
        env.vmd = kit.vmd.get();
        env.types = &kit.types;
        env.createTimer = [](int, RptTimerCallback, RptCtrl*) -> IRptTimer* { return new CStubTimer; };
        env.pipeWrite = [this](const void* msg, std::size_t len) {
            if (pipe.size() >= 256) return -1;
            RptCtrl* r = nullptr;
            std::memcpy(&r, msg, sizeof r);
            pipe.push_back(r);
            return static_cast<int>(len);
        };
        env.tickMs = [] { return 0u; };
        env.utcNow = [](std::int64_t& s, std::uint32_t& ms) {
            s = 1700000000;
            ms = 0;
        };
        env.brcbMemory = brcbMemory.data();
        mvl61850_rpt_setup(env);
        mvlu_rpt_install_leaves(*kit.server, {}, {});
        const std::uint8_t opt[2] = {0x7F, 0xC0};
        blocks[0] = mvl61850_rcb_create("LD0/LLN0$RP$urcb01", nullptr, model.lln0, RCB_TYPE_IEC_URCB, 1, "u",
                                        model.dataSet, opt, 0, 0x7C, 0, 1, nullptr, 0);
        blocks[1] = mvl61850_rcb_create("LD0/LLN0$BR$brcb01", nullptr, model.lln0, RCB_TYPE_IEC_BRCB, 1, "b",
                                        model.dataSet, opt, 0, 0x7C, 0, 1, nullptr, 0.5f);
        for (RptCtrl*& b : blocks)
            if (b && mvl61850_rcb_init(b) != 0) b = nullptr;   // a failed block is freed
        if (!blocks[0] || !blocks[1]) std::abort();
    }

    void Serve()
    {
        for (int guard = 0; guard < 64 && kit.server->Service(); ++guard) {
        }
        for (std::size_t i = 0; i < pipe.size() && i < 512; ++i) mvl61850_rpt_service(pipe[i]);
        pipe.clear();
    }
};

Mms::SMmsData Value(Mms::DataKind kind, const std::uint8_t* p, std::size_t n)
{
    Mms::SMmsData d;
    d.kind = kind;
    std::uint64_t u = 0;
    for (std::size_t i = 0; i < n && i < 8; ++i) u = (u << 8) | p[i];
    switch (kind) {
    case Mms::DataKind::Boolean: d.boolean = n > 0 && (p[0] & 1); break;
    case Mms::DataKind::Unsigned: d.unsignedValue = u; break;
    case Mms::DataKind::Integer: d.integer = static_cast<std::int64_t>(u); break;
    case Mms::DataKind::VisibleString:
        for (std::size_t i = 0; i < n; ++i) d.text.push_back(static_cast<char>(0x20 + p[i] % 0x5F));
        break;
    case Mms::DataKind::BitString:
        d.bytes.assign(p, p + n);
        d.bitCount = n == 0 ? 0 : n * 8 - p[0] % 8;
        break;
    default: d.bytes.assign(p, p + n); break;
    }
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SWorld world;
    int conn = world.associate.Associate(*world.kit.server);
    if (conn < 0) return 0;
    std::uint32_t invoke = 0;
    std::size_t at = 0;
    while (at + 2 <= size) {
        std::uint8_t sel = data[at];
        std::size_t n = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::uint8_t* v = data + at + 2;
        at += 2 + n;
        const SAttr& attr = kAttrs[(sel & 0x0F) % (sizeof kAttrs / sizeof kAttrs[0])];
        std::string item = std::string((sel & 0x10) ? "LLN0$BR$brcb01$" : "LLN0$RP$urcb01$") + attr.name;
        std::vector<std::uint8_t> pdu;
        if (sel & 0x20) {
            Mms::SReadRequest rd;
            rd.access.variables.push_back({{Mms::Scope::Domain, "LD0", item}, {}});
            Mms::EncodeToVector(pdu, [&](CBerWriter& w) {
                Mms::EncodeConfirmedRequest(w, ++invoke, [&](CBerWriter& b) { Mms::EncodeReadRequest(b, rd); });
            });
        } else {
            Mms::SWriteRequest wr;
            wr.access.variables.push_back({{Mms::Scope::Domain, "LD0", item}, {}});
            wr.data.push_back(Value(attr.kind, v, n));
            Mms::EncodeToVector(pdu, [&](CBerWriter& w) {
                Mms::EncodeConfirmedRequest(w, ++invoke, [&](CBerWriter& b) { Mms::EncodeWriteRequest(b, wr); });
            });
        }
        FuzzTest::SAssociateStream::SendPdu(*world.kit.server, pdu, conn);
        if (sel & 0x40) {
            // A value change of one member through the report entries.
            std::size_t member = n > 0 ? v[0] % 4 : 0;
            world.ggio[member * Test::kIndSize] ^= 1;
            for (RptCtrl* b : world.blocks) {
                MMS::CMmsReportEntry e(b, static_cast<std::uint16_t>(member), 0);
                const std::size_t k = n > 2 ? v[2] % 4 : 1;
                const std::size_t element = member < b->members.size() ? b->members[member].element + k : k;
                if (e.ValueChange(static_cast<std::uint8_t>(n > 1 ? v[1] : 0x02), element)) e.Flush();
            }
        }
        if (sel & 0x80) {
            for (RptCtrl* b : world.blocks) TimCallBk(1 << (sel % 4), b);
        }
        world.Serve();
    }
    world.kit.server->OnDisconnect(conn);
    world.Serve();
    return 0;
}
