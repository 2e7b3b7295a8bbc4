// Text conversions of the parser controller: Base64 (RFC 4648), hexadecimal,
// version numbers and the namespace prefix table.
#include <array>
#include <cstdio>
#include <cstring>

#include "CParserController.h"

namespace Orvanta::Korvelan::Scl {

namespace {
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char* kMaker = "http://www.korvelan.example";

std::string Place(const char* method) { return std::string("Orvanta::Korvelan::Scl::CParserController::") + method; }

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

struct tNamespace {
    const char* prefix;
    const char* path;  // null: the SCL namespace
};
const tNamespace kNamespaces[] = {
    {"all", "/energy/2009/09/korvelan5/ALL"}, {"scl", nullptr},
    {"app", "/energy/2009/09/korvelan5/APP"}, {"base", "/energy/2009/09/korvelan5/Base"},
    {"cfc", "/energy/2009/09/korvelan5/CFC"}, {"hmi", "/energy/2009/09/korvelan5/HMI"},
    {"sccr", "/energy/2009/09/korvelan5/SCCR"}, {"lib", "/energy/2009/09/korvelan5/LIB"},
    {"sec", "/energy/2009/09/korvelan5/SEC"}, {"ccf", "/energy/2009/09/korvelan5/CCF"},
    {"cfcb", "/energy/2009/09/korvelan5/CFCB"}, {"err", "/energy/2009/09/korvelan5/ERR"},
    {"etid", "/energy/2009/09/korvelan5/ETID"}, {"hdf", "/energy/2009/09/korvelan5/HDF"},
    {"tcf", "/energy/2009/09/korvelan5/TCF"}, {"trf", "/energy/2009/09/korvelan5/TRF"},
    {"sug", "/energy/2009/09/korvelan5/SUG"}, {"gcf", "/energy/2009/09/korvelan5/GCF"},
    {"edi", "/energy/2009/09/korvelan5/EDI"}, {"ddd", "/energy/2009/09/korvelan5/DDD"},
    {"dif", "/energy/2009/09/korvelan5/DIF"}, {"sis", "/energy/2009/09/korvelan5/SIS"},
    {"dep", "/energy/2009/09/korvelan5/DEP"}, {"orvedc", "/energy/2011/11/Orvedc"},
    {"kor5", "/energy/2009/09/korvelan5/Kor5"}, {"cif", "/energy/2009/09/korvelan5/CIF"},
    {"rec", "/energy/2009/09/korvelan5/REC"}, {"tof", "/energy/2009/09/korvelan5/TOF"},
    {"orvque", "/energy/2011/11/Orvque"},
};
}  // namespace

const char* CParserController::GetNamespaceUri(const char* prefix)
{
    // The maker's URIs are built once, host + path, before any task can ask:
    // documents are read by several tasks at a time.
    constexpr std::size_t count = sizeof kNamespaces / sizeof kNamespaces[0];
    static const std::array<std::string, count> uris = [] {
        std::array<std::string, count> built;
        for (std::size_t i = 0; i < count; ++i) {
            if (kNamespaces[i].path) built[i] = std::string(kMaker) + kNamespaces[i].path;
        }
        return built;
    }();
    if (!prefix) {
        return "";
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (std::strcmp(prefix, kNamespaces[i].prefix) == 0) {
            if (!kNamespaces[i].path) {
                return SCL_NAMESPACE_URI;
            }
            return uris[i].c_str();
        }
    }
    return "";
}

tXclResult CParserController::BlobToBase64(const std::uint8_t* data, std::uint32_t length, std::string& out)
{
    if (!data) {
        XclReportError("Input null", Place("BlobToBase64").c_str(), 2);
        return 2;
    }
    out.reserve(out.size() + (length + 2) / 3 * 4);
    for (std::uint32_t i = 0; i < length; i += 3) {
        std::uint32_t n = std::uint32_t(data[i]) << 16;
        if (i + 1 < length) n |= std::uint32_t(data[i + 1]) << 8;
        if (i + 2 < length) n |= data[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < length ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < length ? kAlphabet[n & 63] : '=';
    }
    return 0;
}

tXclResult CParserController::Base64ToBlob(const char* text, std::uint8_t* dest, std::uint32_t& length)
{
    const std::string place = Place("Base64ToBlob");
    if (!text || !dest) {
        XclReportError("Input null", place.c_str(), 2);
        length = 0;
        return 2;
    }
    const std::uint32_t capacity = length;
    const std::size_t n = std::strlen(text);
    if (n % 4 != 0) {
        XclReportError("Base64 size is not multiple of 4", place.c_str(), 2, nullptr, static_cast<std::int64_t>(n));
        length = 0;
        return 2;
    }
    std::uint32_t produced = 0;
    for (std::size_t i = 0; i < n; i += 4) {
        int v[4];
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c < '+' || c > 'z') {
                XclReportError("Illegal character in what was supposed to be base64 data (out of range).", place.c_str(), 2);
                length = 0;
                return 2;
            }
            v[k] = c == '=' ? 0 : Base64Value(c);
            if (v[k] < 0) {
                XclReportError("Illegal character in what was supposed to be base64 data (in range, but disallowed character).",
                               place.c_str(), 2);
                length = 0;
                return 2;
            }
        }
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)),
                                       static_cast<std::uint8_t>(((v[1] & 15) << 4) | (v[2] >> 2)),
                                       static_cast<std::uint8_t>(((v[2] & 3) << 6) | v[3])};
        const int count = text[i + 2] == '=' ? 1 : text[i + 3] == '=' ? 2 : 3;
        for (int k = 0; k < count; ++k) {
            if (produced + 1 > capacity) {
                XclReportError("Destination buffer too small.", place.c_str(), 2, nullptr, produced + 1);
                length = 0;
                return 2;
            }
            dest[produced++] = bytes[k];
        }
        if (count < 3) {
            break;
        }
    }
    length = produced;
    return 0;
}

tXclResult CParserController::BinDataToHexString(const std::uint8_t* data, std::uint32_t length, std::string& out)
{
    if (!data) {
        XclReportError("Input is null.", Place("BinDataToHexString").c_str(), 2);
        return 2;
    }
    out.reserve(out.size() + 2 * std::size_t(length));
    for (std::uint32_t i = 0; i < length; ++i) {
        out += NibbleToHexChar(static_cast<std::uint8_t>(data[i] >> 4));
        out += NibbleToHexChar(static_cast<std::uint8_t>(data[i] & 15));
    }
    return 0;
}

tXclResult CParserController::HexStringToBinData(const char* text, std::uint8_t* dest, std::uint32_t& length)
{
    const std::string place = Place("HexStringToBinData");
    if (!text || !dest) {
        XclReportError("Input is null.", place.c_str(), 2);
        length = 0;
        return 2;
    }
    const std::size_t n = std::strlen(text);
    if (n % 2 != 0) {
        XclReportError("Hex. string hasn't an even count of characters !", place.c_str(), 2, nullptr, static_cast<std::int64_t>(n));
        length = 0;
        return 2;
    }
    if (n / 2 > length) {
        XclReportError("Destination buffer too small !", place.c_str(), 2, nullptr, length);
        length = 0;
        return 2;
    }
    for (std::size_t i = 0; i < n; i += 2) {
        int hi = HexValue(text[i]);
        int lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0) {
            XclReportError("Invalid hexadecimal character.", place.c_str(), 2, nullptr, text[i]);
            length = 0;
            return 2;
        }
        dest[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    length = static_cast<std::uint32_t>(n / 2);
    return 0;
}

char CParserController::NibbleToHexChar(std::uint8_t nibble) { return "0123456789abcdef"[nibble & 15]; }
bool CParserController::IsHexChar(char c) { return HexValue(c) >= 0; }

bool CParserController::TryStringToSclVersion(const char* text, std::uint32_t& value)
{
    if (!text) return false;
    int a, b, c;
    char rest[2];
    if (std::sscanf(text, "V%2d.%2d.%2d%1s", &a, &b, &c, rest) != 3 || a < 0 || b < 0 || c < 0) return false;
    value = static_cast<std::uint32_t>(a * 10000 + b * 100 + c);
    return true;
}

bool CParserController::TryStringToExtendedVersion(const char* text, std::uint32_t& value)
{
    if (!text) return false;
    int a, b, c, d;
    char rest[2];
    if (std::sscanf(text, "V%2d.%2d.%2d.%3d%1s", &a, &b, &c, &d, rest) != 4 || a < 0 || b < 0 || c < 0 || d < 0) return false;
    value = static_cast<std::uint32_t>(a) * 10000000u + static_cast<std::uint32_t>(b) * 100000u +
            static_cast<std::uint32_t>(c) * 1000u + static_cast<std::uint32_t>(d);
    return true;
}

std::uint32_t CParserController::StringToSclVersion(const char* text)
{
    std::uint32_t v = 0;
    if (!text) return 0;
    if (!TryStringToSclVersion(text, v)) {
        XclReportError(std::string("<sscanf") + text + ">: Could not convert tSclVersion", Place("StringToSclVersion").c_str(), 2);
        return 0;
    }
    return v;
}

std::uint32_t CParserController::StringToExtendedVersion(const char* text)
{
    std::uint32_t v = 0;
    if (!text) return 0;
    if (!TryStringToExtendedVersion(text, v)) {
        XclReportError(std::string("<sscanf") + text + ">: Could not convert extended version.",
                       Place("StringToExtendedVersion").c_str(), 2);
        return 0;
    }
    return v;
}

}  // namespace Orvanta::Korvelan::Scl
