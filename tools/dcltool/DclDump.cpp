#include "DclDump.h"

#include <iomanip>
#include <sstream>

#include "XclCrc32.h"

namespace DclTool {

namespace {

// Bounded big-endian cursor over the file image.
class CCursor {
public:
    CCursor(const std::vector<std::uint8_t>& data, std::size_t end) : m_data(data), m_end(end) {}
    bool U8(std::uint32_t& v) { return Take(1, v); }
    bool U16(std::uint32_t& v) { return Take(2, v); }
    bool U32(std::uint32_t& v) { return Take(4, v); }
    bool Text(std::string& s)
    {
        s.clear();
        while (m_pos < m_end && m_data[m_pos] != 0) s += static_cast<char>(m_data[m_pos++]);
        if (m_pos >= m_end) return false;
        ++m_pos;
        return true;
    }
    bool Field(std::size_t width, std::string& s)
    {
        if (m_end - m_pos < width) return false;
        s.clear();
        for (std::size_t i = 0; i < width && m_data[m_pos + i] != 0; ++i) s += static_cast<char>(m_data[m_pos + i]);
        m_pos += width;
        return true;
    }
    bool Skip(std::size_t n)
    {
        if (m_end - m_pos < n) return false;
        m_pos += n;
        return true;
    }
    std::size_t Pos() const { return m_pos; }
    void SetEnd(std::size_t end) { m_end = end < m_data.size() ? end : m_data.size(); }

private:
    bool Take(int n, std::uint32_t& v)
    {
        if (m_end - m_pos < static_cast<std::size_t>(n)) return false;
        v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | m_data[m_pos++];
        return true;
    }
    const std::vector<std::uint8_t>& m_data;
    std::size_t m_pos = 0;
    std::size_t m_end;
};

std::string Hex32(std::uint32_t v)
{
    std::ostringstream s;
    s << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << v;
    return s.str();
}

bool Table(CCursor& c, const char* what, bool registered, std::ostream& out)
{
    const std::size_t at = c.Pos();
    std::uint32_t length, count, type, params;
    if (!c.U32(length) || !c.U16(count) || !c.U8(type) || !c.U16(params)) return false;
    out << "  @" << at << " " << what << ": length " << length << ", " << count << " entries, compression " << type
        << "/" << params << "\n";
    std::vector<std::uint32_t> ids(count);
    for (std::uint32_t i = 0; registered && i < count; ++i) {
        if (!c.U16(ids[i])) return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string text;
        if (!c.Text(text)) return false;
        out << "    [" << (registered ? ids[i] : i) << "] \"" << text << "\"\n";
    }
    return true;
}
}  // namespace

bool DumpLayout(const std::vector<std::uint8_t>& file, std::ostream& out)
{
    CCursor c(file, file.size());
    std::string tag, language, version, library;
    std::uint32_t headerSize, format, errors, length, crc, encoding, fragments, idSize, fixed, registry;
    if (!c.Field(4, tag) || tag != "Dcl") {
        out << "not a Dcl file (tag)\n";
        return false;
    }
    if (!c.U16(headerSize) || !c.U8(format) || !c.U8(errors) || !c.Field(8, language) || !c.Field(10, version) ||
        !c.Field(13, library) || !c.U32(length) || !c.U32(crc) || !c.U8(encoding) || !c.U16(fragments) || !c.U8(idSize) ||
        !c.U32(fixed) || !c.U32(registry) || headerSize < 55 || !c.Skip(headerSize - 55)) {
        out << "header truncated or malformed\n";
        return false;
    }
    out << "header (" << headerSize << " bytes from offset 4)\n"
        << "  format version " << format << ", error field " << errors << "\n"
        << "  xmlLanguage \"" << language << "\", xmlLanguageVersion \"" << version << "\", library \"" << library << "\"\n"
        << "  file length " << length << " (actual " << file.size() << "), header checksum " << Hex32(crc) << "\n"
        << "  encoding " << encoding << ", fragments " << fragments << ", registered id size " << idSize << "\n"
        << "  fixed string ids " << fixed << ", registry count " << registry << "\n";
    for (const char* list : {"namespaces", "wide-attribute elements"}) {
        std::uint32_t n;
        if (!c.U16(n)) return false;
        out << "  " << list << ":";
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t id;
            if (!c.U16(id)) return false;
            out << " " << id;
        }
        out << "\n";
    }
    if (!Table(c, "main local strings", false, out) || !Table(c, "main registered strings", true, out)) {
        out << "main string tables truncated\n";
        return false;
    }
    std::uint32_t headerCrc = Orvanta::Korvelan::Scl::XclCrc32Update(0xFFFFFFFFu, file.data() + 4, 39);
    headerCrc = Orvanta::Korvelan::Scl::XclCrc32Update(headerCrc, file.data() + 47, c.Pos() - 47);
    for (std::uint32_t f = 1; f <= fragments; ++f) {
        const std::size_t start = c.Pos();
        c.SetEnd(file.size());
        std::uint32_t size, fragLength, fragCrc, style, addressLength;
        if (!c.U16(size) || !c.U32(fragLength) || !c.U32(fragCrc) || !c.U8(style) || !c.U16(addressLength) ||
            fragLength < 14 || fragLength > file.size() - start) {
            out << "fragment " << f << " header truncated\n";
            return false;
        }
        headerCrc = Orvanta::Korvelan::Scl::XclCrc32Update(headerCrc, file.data() + start, 14);
        std::string address;
        if (addressLength != 0 && !c.Field(addressLength, address)) return false;
        c.Skip(1);
        const std::uint32_t body = Orvanta::Korvelan::Scl::XclCrc32Update(0xFFFFFFFFu, file.data() + c.Pos(),
                                                                          start + fragLength - c.Pos());
        out << "fragment " << f << " @" << start << ": length " << fragLength << ", checksum " << Hex32(fragCrc)
            << (body == fragCrc ? " (ok)" : " (MISMATCH, computed " + Hex32(body) + ")") << ", address \"" << address
            << "\"\n";
        c.SetEnd(start + fragLength);
        if (!Table(c, "local strings", false, out) || !Table(c, "registered strings", true, out)) {
            out << "fragment string tables truncated\n";
            return false;
        }
        out << "  elements: " << (start + fragLength - c.Pos()) << " bytes from @" << c.Pos() << "\n";
        c.Skip(start + fragLength - c.Pos());
    }
    out << "header checksum " << (headerCrc == crc ? "ok" : "MISMATCH, computed " + Hex32(headerCrc)) << "\n";
    return true;
}

}  // namespace DclTool
