// Fuzz target of the ComLink telegram readers of both ends: whatever the
// bytes, every reader either refuses them or reads inside them, and what a
// reader accepts is written back to a telegram that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ComLinkTelegram.h"

using namespace KOR_COM::SCSM;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t n = static_cast<uint32_t>(size);
    SLinkHeader link;
    DecodeLinkHeader(data, n, link);
    ComMessages::CMsgReader r(data, size);
    SAcsiHeader acsi;
    acsi.Read(r);
    uint16_t handle = 0;
    ParseConnectReply(data, n, link.timeLow, link.timeHigh, link.key, handle);

    SReportTelegram report;
    if (ParseReportTelegram(data, n, report) && (report.bodyOffset > n || report.rcbReference.size() > n))
        std::abort();
    uint32_t a = 0, b = 0;
    uint8_t status = 0;
    ParseFileStartReply(data, n, a, b);
    ParseFileEndReply(data, n, a, status);

    std::vector<uint8_t> out;
    SGetFileStart start;
    if (ParseGetFileStart(data, n, start)) {
        BuildGetFileStart(start, out);
        SGetFileStart again;
        if (out.size() != kGetFileStartSize || !ParseGetFileStart(out.data(), kGetFileStartSize, again) ||
            again.fileName != start.fileName || again.record != start.record)
            std::abort();
    }
    SGetFileEnd end;
    if (ParseGetFileEnd(data, n, end)) {
        BuildGetFileEnd(end, out);
        SGetFileEnd again;
        if (out.size() != kGetFileEndSize || !ParseGetFileEnd(out.data(), kGetFileEndSize, again) ||
            again.fileName != end.fileName)
            std::abort();
    }
    SFileCreated created;
    if (ParseFileCreated(data, n, created)) {
        BuildFileCreated(created, out);
        SFileCreated again;
        if (!ParseFileCreated(out.data(), static_cast<uint32_t>(out.size()), again) || again.first != created.first ||
            again.second != created.second)
            std::abort();
    }
    return 0;
}
