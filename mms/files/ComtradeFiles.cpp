#include "ComtradeFiles.h"

#include <cctype>
#include <cstdlib>

namespace MMS {

namespace {

constexpr std::string_view kPrefix = "/COMTRADE/";
constexpr int kFileClass = 11;
constexpr int kNonExistent = 7;

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

MmsKit::Mms::SDirectoryEntry Entry(const SFaultRecord& r, const char* ext)
{
    MmsKit::Mms::SDirectoryEntry e;
    e.fileName = std::string(kPrefix) + r.name + ext;
    e.attributes.size = 0;
    e.attributes.hasModified = r.time != 0;
    e.attributes.modified = r.time;
    return e;
}

} // namespace

bool ParseComtradeFileName(std::string_view name, SComtradeName& out)
{
    if (name.size() != kPrefix.size() + 12 || name.substr(0, kPrefix.size()) != kPrefix) return false;
    std::string_view record = name.substr(kPrefix.size(), 8);
    for (char ch : record)
        if (!std::isalnum(static_cast<unsigned char>(ch))) return false;
    std::string_view ext = name.substr(kPrefix.size() + 8);
    if (ext != ".cfg" && ext != ".dat") return false;
    out.record = std::string(record);
    out.fileName = std::string(name.substr(kPrefix.size()));
    return true;
}

long ComtradeRecordNumber(std::string_view record)
{
    if (record.size() < 4 || !std::isdigit(static_cast<unsigned char>(record[3]))) return -1;
    long n = 0;
    for (std::size_t i = 3; i < record.size() && std::isdigit(static_cast<unsigned char>(record[i])); ++i) {
        n = n * 10 + (record[i] - '0');
        if (n > 0x7FFFFFFF) return -1;   // no record number of the main board
    }
    return n;
}

SDirectoryResult ListComtradeDirectory(const std::vector<SFaultRecord>& records, std::string_view pattern,
                                       std::string_view continueAfter)
{
    SDirectoryResult out;
    if (Contains(pattern, "LD")) return out;
    if (pattern.empty() || pattern == "/" || pattern == "COMTRADE" || pattern == "COMTRADE/" || pattern == "/COMTRADE/" ||
        pattern == "*") {
        if (continueAfter.empty()) {
            for (const SFaultRecord& r : records) {
                out.entries.push_back(Entry(r, ".cfg"));
                out.entries.push_back(Entry(r, ".dat"));
            }
            return out;
        }
        pattern = "/COMTRADE/";
    }
    bool namesFile = Contains(pattern, ".cfg") || Contains(pattern, ".dat");
    if (!namesFile) {
        // Continue after the named file: the rest of that record, then the
        // later records.
        if (!Contains(continueAfter, ".cfg") && !Contains(continueAfter, ".dat")) {
            out.errorClass = kFileClass;
            out.errorCode = kNonExistent;
            return out;
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            bool cfg = Entry(records[i], ".cfg").fileName == continueAfter;
            bool dat = Entry(records[i], ".dat").fileName == continueAfter;
            if (!cfg && !dat) continue;
            if (cfg) out.entries.push_back(Entry(records[i], ".dat"));
            for (std::size_t j = i + 1; j < records.size(); ++j) {
                out.entries.push_back(Entry(records[j], ".cfg"));
                out.entries.push_back(Entry(records[j], ".dat"));
            }
            return out;
        }
        out.errorClass = kFileClass;
        out.errorCode = kNonExistent;
        return out;
    }
    for (const SFaultRecord& r : records)
        for (const char* ext : {".cfg", ".dat"})
            if (Entry(r, ext).fileName == pattern) {
                out.entries.push_back(Entry(r, ext));
                return out;
            }
    out.errorClass = kFileClass;
    out.errorCode = kNonExistent;
    return out;
}

namespace {
constexpr std::size_t kBoardMountLength = 10;   // the main board's name of its RAM disk
constexpr char kModuleMount[] = "/mbram0";
} // namespace

bool ComtradeDirectoryOf(const std::string& firstName, std::string& directory)
{
    // What follows the main board's mount must be a path below it, or the
    // files would be looked for beside "/mbram0".
    if (firstName.size() <= kBoardMountLength + 1 || firstName[kBoardMountLength] != '/') return false;
    const std::string path = kModuleMount + firstName.substr(kBoardMountLength);
    directory = path.substr(0, path.rfind('/'));
    return true;
}

} // namespace MMS
