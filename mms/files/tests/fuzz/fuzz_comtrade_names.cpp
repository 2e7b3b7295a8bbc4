// Client-supplied file names and directory specifications: the name check
// and the listing must hold for any bytes; an accepted name never leaves
// "/COMTRADE/". The same bytes as the main board's name of a converted file
// give a directory under "/mbram0" or none.
#include "ComtradeFiles.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string in(reinterpret_cast<const char*>(data), size);
    std::size_t cut = in.find('\0');
    std::string pattern = in.substr(0, cut);
    std::string after = cut == std::string::npos ? std::string() : in.substr(cut + 1);
    MMS::SComtradeName name;
    if (MMS::ParseComtradeFileName(pattern, name) &&
        (name.fileName.find('/') != std::string::npos || name.fileName.find("..") != std::string::npos))
        std::abort();
    std::vector<MMS::SFaultRecord> records{{"FLT00001", 1}, {"FLT00002", 0}};
    MMS::SDirectoryResult r = MMS::ListComtradeDirectory(records, pattern, after);
    if (r.entries.size() > 2 * records.size()) std::abort();
    MMS::ComtradeRecordNumber(pattern);
    std::string directory;
    if (MMS::ComtradeDirectoryOf(pattern, directory) && directory != "/mbram0" &&
        directory.compare(0, 8, "/mbram0/") != 0)
        std::abort();
    return 0;
}
