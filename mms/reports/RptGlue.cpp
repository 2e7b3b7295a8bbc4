// Report timers, the report pipe, report entries and the engine's messages.
#include "mvl61850_rpt.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace MmsReports {

namespace {
SRptEnv g_env;

void Vformat(char* out, std::size_t size, const char* format, va_list ap) { std::vsnprintf(out, size, format, ap); }
} // namespace

SRptEnv& RptEnv() { return g_env; }

void RptError(int id, const char* format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    Vformat(text, sizeof text, format, ap);
    va_end(ap);
    char line[600];
    std::snprintf(line, sizeof line, "MMS: %s", text);
    if (g_env.callError) g_env.callError(id, line);
    std::snprintf(line, sizeof line, "ERROR (MMS_REPORTS) - %s", text);
    if (g_env.debugTrace) g_env.debugTrace(line);
}

void RptLog(const char* format, ...)
{
    char line[600];
    va_list ap;
    va_start(ap, format);
    Vformat(line, sizeof line, format, ap);
    va_end(ap);
    if (g_env.debugTrace) g_env.debugTrace(line);
}

void RptTrace(const char* format, ...)
{
    if (!g_env.mmsTrace || !g_env.mmsTraceEnabled || !g_env.mmsTraceEnabled(1)) return;
    char line[600];
    va_list ap;
    va_start(ap, format);
    Vformat(line, sizeof line, format, ap);
    va_end(ap);
    g_env.mmsTrace(line);
}

void RptTimeOfEntry(std::uint8_t out[8])
{
    std::int64_t seconds = 0;
    std::uint32_t ms = 0;
    if (g_env.utcNow) g_env.utcNow(seconds, ms);
    std::uint32_t days = static_cast<std::uint32_t>(seconds / 86400);
    std::uint32_t msOfDay = static_cast<std::uint32_t>(seconds % 86400) * 1000u + ms;
    if (days >= 5113) days -= 5113;   // days since 1984-01-01; earlier dates keep the count since 1970
    std::memcpy(out, &msOfDay, 4);
    std::memcpy(out + 4, &days, 4);
}

std::uint32_t RptMsOfDay(const std::uint8_t t[8])
{
    std::uint32_t v;
    std::memcpy(&v, t, 4);
    return v;
}

std::uint32_t RptDays(const std::uint8_t t[8])
{
    std::uint32_t v;
    std::memcpy(&v, t + 4, 4);
    return v;
}

std::string RptBitsText(const std::uint8_t* bits, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(BitGet(bits, i) ? '1' : '0');
    return out;
}

IRptTimer* RptCtrl::Timer(int kind) const
{
    switch (kind) {
    case RPT_TIMER_BUFTM: return timers[0];
    case RPT_TIMER_INTEGRITY: return timers[1];
    case RPT_TIMER_HISTORY: return timers[2];
    case RPT_TIMER_RESV: return timers[3];
    default: return nullptr;
    }
}

void TimCallBk(int kind, RptCtrl* rpt)
{
    if (!rpt) return;
    switch (kind) {
    case RPT_TIMER_BUFTM:
        RptTrace("TimCallBk: BuffTime Timer expired for %s", rpt->name.c_str());
        rpt->bufTmExpired = 1;
        Pipe2Main(rpt);
        break;
    case RPT_TIMER_INTEGRITY:
        RptTrace("TimCallBk: Integrity Timer expired for %s", rpt->name.c_str());
        rpt->integrityExpired = 1;
        Pipe2Main(rpt);
        break;
    case RPT_TIMER_HISTORY:
        RptTrace("TimCallBk: History Timer expired for %s", rpt->name.c_str());
        Pipe2Main(rpt);
        break;
    case RPT_TIMER_RESV:
        // The reservation ends on the server task: the block is posted with
        // the reservation-expired flag, so that attributes are changed
        // there only (see mvl61850_rpt_service).
        RptTrace("TimCallBk: Reservation Timer expired for %s", rpt->name.c_str());
        rpt->resvExpired = 1;
        Pipe2Main(rpt);
        break;
    default: break;
    }
}

int Pipe2Main(RptCtrl* rpt)
{
    if (!rpt) return 1;
    int written = g_env.pipeWrite ? g_env.pipeWrite(&rpt, sizeof rpt) : -1;
    if (written != static_cast<int>(sizeof rpt)) {
        RptError(2785, "Pipe2Main write() returned %d (errno %d)", written, errno);
        return 1;
    }
    return 0;
}

int mvl61850_ctl_objref_build(const MmsKit::SObjectName& object, const char* name, std::string& out)
{
    std::string prefix = object.scope == MmsKit::Scope::Vmd      ? "/"
                         : object.scope == MmsKit::Scope::Domain ? object.domain + "/"
                                                                 : "@/";
    std::string n = name ? name : "";
    if (prefix.size() + n.size() >= 130) {
        out.clear();
        return 1;
    }
    out = prefix + n;
    return 0;
}

} // namespace MmsReports

namespace MMS {

bool CMmsReportEntry::ValueChange(std::uint8_t trgOps, std::size_t element)
{
    using namespace MmsReports;
    if (!m_rpt || !m_rpt->dsNvl || m_memberIndex >= m_rpt->members.size()) return false;
    RptMember& m = m_rpt->members[m_memberIndex];
    // The offset places the mapped elements inside the member or the member
    // inside them, so the element itself decides whether it is the member's.
    if (!m.var || element < m.element || element >= m.elementEnd) return false;
    std::uint8_t reason = 0;
    if (trgOps & 0x02) reason |= RPT_REASON_DCHG;
    if (trgOps & 0x04) reason |= RPT_REASON_QCHG;
    if (trgOps & 0x08) reason |= RPT_REASON_DUPD;
    if (trgOps & 0x10) reason |= RPT_REASON_INTEGRITY;
    if (trgOps & 0x20) reason |= RPT_REASON_GI;
    return mvlu_rpt_va_change(m_rpt, m.var, element, reason, nullptr) == 1;
}

void CMmsReportEntry::Flush()
{
    if (!m_rpt) return;
    MmsReports::RptTrace("CMmsReportEntry: Call mvl61850_rpt_service for Report %s", m_rpt->name.c_str());
    MmsReports::mvl61850_rpt_service(m_rpt);
}

} // namespace MMS
