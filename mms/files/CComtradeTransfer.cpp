#include "CComtradeTransfer.h"

namespace MMS {

namespace {
constexpr int kFile = 11, kResource = 3;
constexpr int kOther = 0, kBusy = 2, kPosition = 5, kAccessDenied = 6, kNonExistent = 7;
} // namespace

SFileAnswer CComtradeTransfer::Error(int cls, int code) const
{
    SFileAnswer a;
    a.errorClass = cls;
    a.errorCode = code;
    return a;
}

SFileAnswer CComtradeTransfer::Directory(std::uint32_t session, const std::string& pattern,
                                         const std::string& continueAfter)
{
    std::vector<SFaultRecord> records;
    if (pattern.find("LD") == std::string::npos && !m_board.GetRecords(session, records)) return Error(kFile, kOther);
    SDirectoryResult r = ListComtradeDirectory(records, pattern, continueAfter);
    SFileAnswer a = Error(r.errorClass, r.errorCode);
    a.entries = std::move(r.entries);
    return a;
}

SFileAnswer CComtradeTransfer::Open(std::uintptr_t holder, std::uint32_t session, const std::string& name,
                                    std::uint32_t position)
{
    SComtradeName parsed;
    if (!ParseComtradeFileName(name, parsed)) return Error(kFile, kNonExistent);
    if (m_holder != 0) return Error(kFile, kBusy);
    m_holder = holder;
    m_session = session;
    m_name = parsed;
    std::string directory;
    if (m_board.Convert(session, ComtradeRecordNumber(parsed.record), directory) != 0) {
        Release();
        return Error(kFile, kOther);
    }
    m_directory = directory;
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += parsed.fileName;
    void* file = m_files.Open(path);
    if (!file) {
        Release();
        return Error(kFile, kAccessDenied);
    }
    SFileAnswer a;
    if (m_files.Seek(file, position) != 0) a = Error(kFile, kPosition);
    else if (m_files.Stat(file, a.open.attributes.size, a.open.attributes.modified) != 0) a = Error(kFile, kAccessDenied);
    if (a.errorClass != 0) {
        m_files.Close(file);
        Release();
        return a;
    }
    m_file = file;
    m_handle = ++m_nextHandle;
    if (m_handle <= 0) m_handle = m_nextHandle = 1;
    a.open.frsmId = m_handle;
    a.open.attributes.hasModified = true;
    return a;
}

SFileAnswer CComtradeTransfer::CheckHolder(std::uintptr_t holder) const
{
    return m_holder != 0 && m_holder == holder ? SFileAnswer{} : Error(kFile, kBusy);
}

SFileAnswer CComtradeTransfer::Read(std::uintptr_t holder, std::int32_t handle, std::size_t maxSize)
{
    SFileAnswer a = CheckHolder(holder);
    if (a.errorClass != 0) return a;
    if (!m_file || handle != m_handle) {
        Release();
        return Error(kFile, kAccessDenied);
    }
    a.data.resize(maxSize);
    long n = m_files.Read(m_file, a.data.data(), maxSize);
    if (n < 0) {
        Release();
        return Error(kResource, 0);
    }
    a.data.resize(static_cast<std::size_t>(n));
    a.moreFollows = maxSize != 0 && static_cast<std::size_t>(n) == maxSize;
    return a;
}

SFileAnswer CComtradeTransfer::Close(std::uintptr_t holder, std::int32_t handle)
{
    SFileAnswer a = CheckHolder(holder);
    if (a.errorClass != 0) return a;
    bool mine = m_file && handle == m_handle;
    Release();
    return mine ? a : Error(kFile, kAccessDenied);
}

void CComtradeTransfer::Release()
{
    if (m_holder == 0) return;
    if (m_file) m_files.Close(m_file);
    m_board.EndConversion(m_session, ComtradeRecordNumber(m_name.record));
    m_holder = 0;
    m_session = 0;
    m_file = nullptr;
    m_handle = 0;
    m_name = {};
    m_directory.clear();
}

} // namespace MMS
