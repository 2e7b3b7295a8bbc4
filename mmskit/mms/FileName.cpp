// FileName and FileAttributes (ISO 9506-2, annex D), shared by the file services.
#include "Services.h"

#include <cstdio>
#include <ctime>

namespace MmsKit::Mms {

namespace {

constexpr SBerTag kSize = ContextTag(0);
constexpr SBerTag kModified = ContextTag(1);

// GeneralizedTime "YYYYMMDDhhmmssZ" of seconds since 1970 (UTC).
std::string ToGeneralizedTime(std::uint32_t seconds)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

int Digits(std::string_view s, std::size_t at, std::size_t n)
{
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

BerStatus FromGeneralizedTime(std::string_view s, std::uint32_t& seconds)
{
    if (s.size() < 14) return BerStatus::BadValue;
    std::tm tm{};
    int f[6] = {Digits(s, 0, 4), Digits(s, 4, 2), Digits(s, 6, 2), Digits(s, 8, 2), Digits(s, 10, 2), Digits(s, 12, 2)};
    for (int v : f)
        if (v < 0) return BerStatus::BadValue;
    tm.tm_year = f[0] - 1900;
    tm.tm_mon = f[1] - 1;
    tm.tm_mday = f[2];
    tm.tm_hour = f[3];
    tm.tm_min = f[4];
    tm.tm_sec = f[5];
    std::time_t t = timegm(&tm);
    if (t < 0) return BerStatus::BadValue;
    seconds = static_cast<std::uint32_t>(t);
    return BerStatus::Ok;
}

} // namespace

void EncodeFileName(CBerWriter& w, SBerTag tag, const std::string& name)
{
    std::size_t m = w.Begin(tag);
    w.WriteString(Universal::kGraphicString, name);
    w.End(m);
}

BerStatus DecodeFileName(CBerReader& r, SBerTag tag, std::string& name)
{
    name.clear();
    CBerReader l;
    MMS_TRY(r.Enter(tag, l));
    while (!l.AtEnd()) {
        SBerElement part;
        MMS_TRY(l.Read(Universal::kGraphicString, part));
        if (name.size() + part.content.size() > kMaxFileName) return BerStatus::BadValue;
        for (std::uint8_t c : part.content) {
            if (c < 0x20 || c > 0x7E) return BerStatus::BadValue;
            name.push_back(static_cast<char>(c));
        }
    }
    return BerStatus::Ok;
}

void EncodeFileAttributes(CBerWriter& w, SBerTag tag, const SFileAttributes& a)
{
    std::size_t m = w.Begin(tag);
    w.WriteUnsigned(kSize, a.size);
    if (a.hasModified) w.WriteString(kModified, ToGeneralizedTime(a.modified));
    w.End(m);
}

BerStatus DecodeFileAttributes(CBerReader& r, SBerTag tag, SFileAttributes& a)
{
    a = SFileAttributes{};
    CBerReader b;
    MMS_TRY(r.Enter(tag, b));
    MMS_TRY(ReadU32(b, kSize, a.size));
    if (b.NextIs(kModified)) {
        SBerElement t;
        MMS_TRY(b.Read(kModified, t));
        std::string_view s(reinterpret_cast<const char*>(t.content.data()), t.content.size());
        MMS_TRY(FromGeneralizedTime(s, a.modified));
        a.hasModified = true;
    }
    return BerStatus::Ok;
}

} // namespace MmsKit::Mms
