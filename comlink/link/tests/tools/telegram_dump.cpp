// Writes one file per telegram kind, built by our own builders from fixed
// inputs, for the independent Python decoder (test_telegram_decode.py),
// which knows the same inputs and checks every field by its layout.
#include <cstdio>
#include <string>
#include <vector>

#include "ComLinkTelegram.h"

using namespace KOR_COM::SCSM;

namespace {

bool Save(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

class CPattern : public IBodyWriter {
public:
    explicit CPattern(uint32_t size) : m_Size(size) {}
    uint32_t GetSize() const override { return m_Size; }
    int Write(uint8_t* buffer, uint32_t& position) const override
    {
        for (uint32_t i = 0; i < m_Size; ++i)
            buffer[position++] = static_cast<uint8_t>(i);
        return 0;
    }

private:
    uint32_t m_Size;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<uint8_t> t;
    bool ok = true;

    BuildConnectRequest(0x1234, 0x11111111, 0x22222222, kConnectKey, t);
    ok = ok && Save(dir, "connect_request.bin", t);
    SLinkHeader request;
    DecodeLinkHeader(t.data(), static_cast<uint32_t>(t.size()), request);
    BuildConnectReply(request, 0x0101, t);
    ok = ok && Save(dir, "connect_reply.bin", t);

    SAcsiHeader h;
    h.link.handle = 0x0101;
    h.link.timeLow = 0x33333333;
    h.link.timeHigh = 0x44444444;
    h.link.key = 77;
    h.link.serviceCode = 27;
    h.handle32 = 0x0101;
    h.sessionId = 5;
    CPattern setUrcb(167);
    ok = ok && BuildRequestTelegram(h, &setUrcb, t) && Save(dir, "seturcb_request.bin", t);
    BuildResultOnly(h, 12, t);
    ok = ok && Save(dir, "result_only.bin", t);

    SGetFileStart start;
    start.timeLow = 0x55555555;
    start.timeHigh = 0x66666666;
    start.handle32 = 0x0101;
    start.sessionId = 9;
    start.mode = 2;
    start.callbackToken = 0x0201;
    start.contextToken = 0x0301;
    start.waitToken = 0x0301;
    start.sequence = 4;
    start.record = 7;
    BuildGetFileStart(start, t);
    ok = ok && Save(dir, "get_file_start.bin", t);

    SGetFileEnd end;
    end.handle32 = 0x0101;
    end.sessionId = 9;
    end.contextToken = 0x0401;
    end.waitToken = 0x0401;
    end.record = 7;
    end.fileName = "rec7";
    BuildGetFileEnd(end, t);
    ok = ok && Save(dir, "get_file_end.bin", t);

    SFileCreated created;
    created.serviceCode = 4;
    created.sessionId = 9;
    created.callbackToken = 0x0201;
    created.sequence = 4;
    created.result = 1;
    created.first = "/main/rec7.cfg";
    created.second = "/main/rec7.dat";
    BuildFileCreated(created, t);
    ok = ok && Save(dir, "file_created.bin", t);

    BuildReportTelegram(62, 0x0021, {'L', 'D', '/', 'r'}, std::vector<uint8_t>(20, 0xEE), t);
    ok = ok && Save(dir, "report.bin", t);
    return ok ? 0 : 1;
}
