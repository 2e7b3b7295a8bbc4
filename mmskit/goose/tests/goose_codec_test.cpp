#include "CGooseControl.h"
#include "CTypeText.h"
#include "GooseDecoder.h"
#include "MmsDataCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

using namespace MmsKit;

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::uint8_t kDst[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x01};
const std::uint8_t kSrc[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x42};

SParsedType Parse(const char* text)
{
    SParsedType p;
    std::string error;
    EXPECT_EQ(ParseTypeText(text, p, error), 0) << error;
    return p;
}

// A publisher of three members: a boolean, a status structure and a float.
struct SPublisher {
    SParsedType boolType = Parse("Bool");
    SParsedType stType = Parse("{(stVal)Bstring2,(q)Bvstring13,(t)Utctime}");
    SParsedType floatType = Parse("Float");
    Bytes b = Bytes(1, 1);
    Bytes st = Bytes(17, 0);
    Bytes f = Bytes(4, 0);
    CGooseControl control{"IED1LD0/LLN0$GO$gcb01", "IED1LD0/LLN0$DS1", "IED1_GOOSE1", 3};
    std::array<std::uint8_t, Goose::kMaxFrame> buffer{};

    SPublisher()
    {
        st[0] = 0x80;  // stVal 10b: on
        st[1] = 13;
        const float value = 49.95f;
        std::memcpy(f.data(), &value, 4);
        EXPECT_EQ(control.BindEntry(0, boolType.elements, b.data(), b.size()), 0);
        EXPECT_EQ(control.BindEntry(1, stType.elements, st.data(), st.size()), 0);
        EXPECT_EQ(control.BindEntry(2, floatType.elements, f.data(), f.size()), 0);
        control.confRev = 7;
        control.stNum = 1;
        control.sqNum = 0;
        control.timeAllowedToLive = 2000;
        control.t = SUtcTime{1767225600, 0x400000, 0x0A};
        control.appId = 0x1001;
        control.vlanTci = (4u << 13) | 5;
    }

    Bytes Frame(const SGooseFrameSpan& span)
    {
        CGooseControl::WriteMacs(buffer, span, kDst, kSrc);
        return Bytes(buffer.begin() + static_cast<std::ptrdiff_t>(span.frameStart),
                     buffer.begin() + static_cast<std::ptrdiff_t>(span.frameStart + span.frameLength));
    }
};

}  // namespace

TEST(GooseCodec, EncodedFrameDecodesWithEveryField)
{
    SPublisher pub;
    SGooseFrameSpan span;
    ASSERT_EQ(pub.control.Encode(pub.buffer, span), 0);
    EXPECT_EQ(span.frameStart + span.frameLength, pub.buffer.size());
    EXPECT_EQ(span.pduLength + 12, span.frameLength);
    const Bytes frame = pub.Frame(span);
    // 802.1Q tag, EtherType, APPID, length (8 + goosePdu), reserved words.
    EXPECT_EQ(Bytes(frame.begin() + 12, frame.begin() + 26),
              (Bytes{0x81, 0x00, 0x80, 0x05, 0x88, 0xB8, 0x10, 0x01, static_cast<std::uint8_t>((frame.size() - 18) >> 8),
                     static_cast<std::uint8_t>(frame.size() - 18), 0, 0, 0, 0}));
    EXPECT_EQ(frame[26], 0x61);

    SGooseFrameInfo info;
    ASSERT_EQ(DecodeGooseFrame(frame, info), 0) << info.error;
    EXPECT_TRUE(info.hasVlan);
    EXPECT_EQ(info.vlanTci, 0x8005);
    EXPECT_EQ(info.appId, 0x1001);
    EXPECT_EQ(0, std::memcmp(info.destination, kDst, 6));
    EXPECT_EQ(info.gocbRef, "IED1LD0/LLN0$GO$gcb01");
    EXPECT_EQ(info.datSet, "IED1LD0/LLN0$DS1");
    EXPECT_TRUE(info.hasGoId);
    EXPECT_EQ(info.goId, "IED1_GOOSE1");
    EXPECT_EQ(info.timeAllowedToLive, 2000u);
    EXPECT_EQ(info.t, pub.control.t);
    EXPECT_EQ(info.stNum, 1u);
    EXPECT_EQ(info.sqNum, 0u);
    EXPECT_EQ(info.confRev, 7u);
    EXPECT_FALSE(info.test);
    EXPECT_FALSE(info.ndsCom);
    ASSERT_EQ(info.numDatSetEntries, 3u);
    ASSERT_EQ(info.entries.size(), 3u);

    Bytes st(17, 0xEE), f(4, 0), b(1, 0);
    EXPECT_EQ(DecodeGooseEntry(frame, info, 0, pub.boolType.elements, b.data(), b.size()), BerStatus::Ok);
    EXPECT_EQ(DecodeGooseEntry(frame, info, 1, pub.stType.elements, st.data(), st.size()), BerStatus::Ok);
    EXPECT_EQ(DecodeGooseEntry(frame, info, 2, pub.floatType.elements, f.data(), f.size()), BerStatus::Ok);
    EXPECT_EQ(b, pub.b);
    EXPECT_EQ(st, pub.st);
    EXPECT_EQ(f, pub.f);
    // A subscription's control decodes into its bound memory and marks it.
    CGooseControl sub("IED1LD0/LLN0$GO$gcb01", "IED1LD0/LLN0$DS1", "IED1_GOOSE1", 3);
    Bytes subSt(17, 0);
    ASSERT_EQ(sub.BindEntry(1, pub.stType.elements, subSt.data(), subSt.size()), 0);
    EXPECT_EQ(sub.DecodeEntry(0, frame, info), BerStatus::BadValue);  // unbound
    EXPECT_FALSE(sub.Entry(1).hasValue);
    ASSERT_EQ(sub.DecodeEntry(1, frame, info), BerStatus::Ok);
    EXPECT_TRUE(sub.Entry(1).hasValue);
    EXPECT_EQ(subSt, pub.st);
    // An entry decoded into the wrong type leaves the memory alone.
    EXPECT_EQ(DecodeGooseEntry(frame, info, 2, pub.boolType.elements, b.data(), b.size()), BerStatus::BadTag);
    EXPECT_EQ(DecodeGooseEntry(frame, info, 3, pub.boolType.elements, b.data(), b.size()), BerStatus::BadValue);
}

TEST(GooseCodec, RetransmissionReencodesTheHeaderInFrontOfTheStoredDataPart)
{
    SPublisher pub;
    SGooseFrameSpan first;
    ASSERT_EQ(pub.control.Encode(pub.buffer, first), 0);
    // Values change in memory after the message was built: a retransmission
    // repeats the old state, only its sqNum (and here its longer encoding) differs.
    pub.b[0] = 0;
    for (std::uint32_t sq : {1u, 128u, 70000u, 0xFFFFFFFFu}) {
        pub.control.sqNum = sq;
        SGooseFrameSpan again;
        ASSERT_EQ(pub.control.ReencodeHeader(pub.buffer, again), 0);
        const Bytes frame = pub.Frame(again);
        SGooseFrameInfo info;
        ASSERT_EQ(DecodeGooseFrame(frame, info), 0) << info.error;
        EXPECT_EQ(info.sqNum, sq);
        Bytes b(1, 9);
        ASSERT_EQ(DecodeGooseEntry(frame, info, 0, pub.boolType.elements, b.data(), b.size()), BerStatus::Ok);
        EXPECT_EQ(b[0], 1) << "the data part was re-encoded";
        EXPECT_EQ(again.frameStart + again.frameLength, pub.buffer.size());
    }
    // With the same state a full encode gives the same bytes.
    pub.b[0] = 1;
    SGooseFrameSpan header;
    ASSERT_EQ(pub.control.ReencodeHeader(pub.buffer, header), 0);
    const Bytes viaHeader = pub.Frame(header);
    SGooseFrameSpan full;
    ASSERT_EQ(pub.control.Encode(pub.buffer, full), 0);
    EXPECT_EQ(pub.Frame(full), viaHeader);
}

TEST(GooseCodec, EncodingFailsCleanlyAndShortFramesArePadded)
{
    SPublisher pub;
    SGooseFrameSpan span;
    EXPECT_EQ(pub.control.ReencodeHeader(pub.buffer, span), -1);  // nothing encoded yet

    CGooseControl unbound("ref", "ds", "", 2);
    SParsedType b = Parse("Bool");
    Bytes v(1, 0);
    EXPECT_EQ(unbound.BindEntry(2, b.elements, v.data(), v.size()), -1);
    EXPECT_EQ(unbound.BindEntry(0, b.elements, v.data(), 0), -1);
    ASSERT_EQ(unbound.BindEntry(0, b.elements, v.data(), v.size()), 0);
    EXPECT_EQ(unbound.Encode(pub.buffer, span), -1);
    EXPECT_FALSE(unbound.Encoded());

    // A data set that cannot fit into 1540 bytes.
    SParsedType big = Parse("Vstring1000");
    Bytes text(1001, 'x');
    text[1000] = 0;
    CGooseControl large("ref", "ds", "", 2);
    ASSERT_EQ(large.BindEntry(0, big.elements, text.data(), text.size()), 0);
    ASSERT_EQ(large.BindEntry(1, big.elements, text.data(), text.size()), 0);
    EXPECT_EQ(large.Encode(pub.buffer, span), -1);

    // The smallest frame: no goID, one boolean. It still exceeds 60 bytes;
    // padding applies to anything shorter the port is asked to send.
    CGooseControl small("a", "b", "", 1);
    ASSERT_EQ(small.BindEntry(0, b.elements, v.data(), v.size()), 0);
    ASSERT_EQ(small.Encode(pub.buffer, span), 0);
    SGooseFrameInfo info;
    ASSERT_EQ(DecodeGooseFrame(std::span<const std::uint8_t>(pub.buffer.data() + span.frameStart, span.frameLength),
                               info), 0) << info.error;
    EXPECT_FALSE(info.hasGoId);
    Bytes short59(59, 0x11);
    std::array<std::uint8_t, Goose::kMinFrame> pad{};
    pad.fill(0xAA);
    const auto padded = PadGooseFrame(short59, pad);
    ASSERT_EQ(padded.size(), 60u);
    EXPECT_EQ(0, std::memcmp(padded.data(), short59.data(), 59));
    EXPECT_EQ(padded[59], 0);
    Bytes sixty(60, 1);
    EXPECT_EQ(PadGooseFrame(sixty, pad).data(), sixty.data());
}

TEST(GooseDecoder, RejectsMalformedFrames)
{
    SPublisher pub;
    SGooseFrameSpan span;
    ASSERT_EQ(pub.control.Encode(pub.buffer, span), 0);
    const Bytes good = pub.Frame(span);
    // Offsets in the frame: 12 TPID, 16 EtherType, 18 APPID, 20 length,
    // 26 goosePdu tag, 27.. its length, then gocbRef at 29.
    struct Case {
        const char* what;
        std::size_t cut;  // keep this many bytes (0: all)
        std::size_t at;
        std::uint8_t byte;
    };
    const Case cases[] = {
        {"shorter than the header", 20, 0, 0},
        {"other EtherType", 0, 16, 0x08},
        {"length beyond the frame", 0, 20, 0x7F},
        {"length below its own header", 0, 21, 0x04},
        {"cut inside allData", good.size() - 3, 0, 0},
        {"not a goosePdu", 0, 26, 0x62},
        {"gocbRef with another tag", 0, 29, 0x81},
    };
    for (const Case& c : cases) {
        Bytes f = good;
        if (c.cut != 0) {
            f.resize(c.cut);
            // keep the length field consistent with the cut so the PDU is what fails
            if (c.cut > 22) {
                const std::size_t len = c.cut - 18;
                f[20] = static_cast<std::uint8_t>(len >> 8);
                f[21] = static_cast<std::uint8_t>(len);
            }
        }
        if (c.at != 0) {
            f[c.at] = c.byte;
        }
        SGooseFrameInfo info;
        EXPECT_EQ(DecodeGooseFrame(f, info), -1) << c.what;
        EXPECT_NE(info.error, nullptr) << c.what;
    }
}

TEST(GooseDecoder, AcceptsFramesWithoutVlanTagAndWithDefaultsLeftOut)
{
    // As other publishers send it: no 802.1Q tag, no goID, test and ndsCom
    // omitted (both DEFAULT FALSE), stNum above 2^31 in four octets.
    const Bytes frame = {
        0x01, 0x0C, 0xCD, 0x01, 0x00, 0x01, 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E,  // MACs
        0x88, 0xB8, 0x00, 0x01, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00,              // EtherType, APPID, length 63
        0x61, 0x35,                                                               // goosePdu
        0x80, 0x0C, 'L', 'D', '/', 'L', 'L', 'N', '0', '$', 'G', 'O', '$', 'g',  // gocbRef
        0x81, 0x02, 0x0F, 0xA0,                                                   // timeAllowedToLive 4000
        0x82, 0x03, 'd', 's', '1',                                                // datSet
        0x84, 0x08, 0x5F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A,              // t
        0x85, 0x04, 0x80, 0x00, 0x00, 0x01,                                       // stNum 0x80000001
        0x86, 0x01, 0x00,                                                         // sqNum
        0x88, 0x01, 0x01,                                                         // confRev
        0x8A, 0x01, 0x01,                                                         // numDatSetEntries
        0xAB, 0x03, 0x83, 0x01, 0x00,                                             // allData: FALSE
    };
    SGooseFrameInfo info;
    ASSERT_EQ(DecodeGooseFrame(frame, info), 0) << info.error;
    EXPECT_FALSE(info.hasVlan);
    EXPECT_EQ(info.appId, 1);
    EXPECT_FALSE(info.hasGoId);
    EXPECT_FALSE(info.test);
    EXPECT_FALSE(info.ndsCom);
    EXPECT_EQ(info.stNum, 0x80000001u);
    EXPECT_EQ(info.timeAllowedToLive, 4000u);
    EXPECT_EQ(info.datSet, "ds1");
    ASSERT_EQ(info.entries.size(), 1u);
    EXPECT_EQ(info.entries[0].offset, frame.size() - 3);
    EXPECT_EQ(info.entries[0].length, 3u);
}

TEST(GooseDecoder, EntryCountMustMatchAllData)
{
    // numDatSetEntries is checked against the entries actually present, and
    // a huge count is refused before anything is reserved for it.
    for (std::uint32_t announced : {2u, 4u, 0x7FFFFFFFu}) {
        SPublisher pub;
        SGooseFrameSpan span;
        ASSERT_EQ(pub.control.Encode(pub.buffer, span), 0);
        Bytes f = pub.Frame(span);
        // numDatSetEntries [10] holds 3 in one octet: 8A 01 03.
        std::size_t at = 0;
        for (std::size_t i = 30; i + 2 < f.size(); ++i) {
            if (f[i] == 0x8A && f[i + 1] == 0x01 && f[i + 2] == 0x03) at = i + 2;
        }
        ASSERT_NE(at, 0u);
        if (announced < 256) {
            f[at] = static_cast<std::uint8_t>(announced);
        } else {
            // Widen to four octets and fix the enclosing lengths.
            f[at - 1] = 4;
            const std::uint8_t wide[] = {0x7F, 0xFF, 0xFF, 0xFF};
            f.erase(f.begin() + static_cast<std::ptrdiff_t>(at));
            f.insert(f.begin() + static_cast<std::ptrdiff_t>(at), wide, wide + 4);
            const std::size_t len = f.size() - 18;
            f[20] = static_cast<std::uint8_t>(len >> 8);
            f[21] = static_cast<std::uint8_t>(len);
            if (f[27] & 0x80) {
                f[28] = static_cast<std::uint8_t>(f[28] + 3);  // goosePdu length, long form
            } else {
                ASSERT_LT(f[27], 0x7D);
                f[27] = static_cast<std::uint8_t>(f[27] + 3);
            }
        }
        SGooseFrameInfo info;
        EXPECT_EQ(DecodeGooseFrame(f, info), -1) << announced;
    }
}

namespace {

// Writes frames into a classic pcap file (Ethernet link type).
void WritePcap(const std::string& path, const std::vector<Bytes>& frames)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v));
        out.put(static_cast<char>(v >> 8));
    };
    u32(0xA1B2C3D4);
    u16(2);
    u16(4);
    u32(0);
    u32(0);
    u32(65535);
    u32(1);
    std::uint32_t second = 1767225600;
    for (const Bytes& f : frames) {
        u32(second++);
        u32(0);
        u32(static_cast<std::uint32_t>(f.size()));
        u32(static_cast<std::uint32_t>(f.size()));
        out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    }
}

std::string Shell(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) output += line;
    pclose(pipe);
    return output;
}

}  // namespace

TEST(GooseCodec, TsharkDecodesOurFrames)
{
    if (Shell("command -v tshark").empty()) {
        GTEST_SKIP() << "tshark is not installed";
    }
    SPublisher pub;
    std::vector<Bytes> frames;
    SGooseFrameSpan span;
    ASSERT_EQ(pub.control.Encode(pub.buffer, span), 0);
    frames.push_back(pub.Frame(span));
    pub.control.sqNum = 1;
    ASSERT_EQ(pub.control.ReencodeHeader(pub.buffer, span), 0);
    frames.push_back(pub.Frame(span));
    pub.control.stNum = 2;
    pub.control.sqNum = 0;
    pub.b[0] = 0;
    ASSERT_EQ(pub.control.Encode(pub.buffer, span), 0);
    frames.push_back(pub.Frame(span));
    // The smallest frame: one boolean, no goID.
    SParsedType b = Parse("Bool");
    Bytes v(1, 1);
    CGooseControl small("a", "b", "", 1);
    ASSERT_EQ(small.BindEntry(0, b.elements, v.data(), v.size()), 0);
    small.stNum = 9;
    small.timeAllowedToLive = 10;
    ASSERT_EQ(small.Encode(pub.buffer, span), 0);
    frames.push_back(pub.Frame(span));

    const std::string path = "goose_frames_" + std::to_string(::getpid()) + ".pcap";
    WritePcap(path, frames);
    const std::string fields = Shell(
        "tshark -r " + path +
        " -T fields -E separator='|' -E occurrence=a -E aggregator=',' -e goose.stNum -e goose.sqNum"
        " -e goose.timeAllowedtoLive -e goose.datSet -e goose.goID -e goose.numDatSetEntries -e goose.boolean"
        " -e goose.floating_point -e goose.bit_string 2>/dev/null");
    const std::string expected =
        "1|0|2000|IED1LD0/LLN0$DS1|IED1_GOOSE1|3|1|084247cccd|80,0000\n"
        "1|1|2000|IED1LD0/LLN0$DS1|IED1_GOOSE1|3|1|084247cccd|80,0000\n"
        "2|0|2000|IED1LD0/LLN0$DS1|IED1_GOOSE1|3|0|084247cccd|80,0000\n"
        "9|0|10|b||1|1||\n";
    EXPECT_EQ(fields, expected);
    // No malformed packet and no expert warning or error.
    const std::string flagged =
        Shell("tshark -r " + path + " -Y '_ws.malformed || _ws.expert.severity >= 6291456' 2>/dev/null");
    EXPECT_EQ(flagged, "");
    std::remove(path.c_str());
}
