#include "CComtradeTransfer.h"

#include "CComtradeFileTask.h"
#include "Slots.h"
#include "Stdio.h"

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
    if (pattern.find("LD") == std::string::npos) {
        if (!m_board.GetRecords(session, records)) return Error(kFile, kOther);
        MmsFileTrace("INFO (MMS_FILETRANSFER) - GetFileAttributes returned %u fault record(s) for session %d",
                     static_cast<unsigned>(records.size()), static_cast<int>(session));
    }
    SDirectoryResult r = ListComtradeDirectory(records, pattern, continueAfter);
    SFileAnswer a = Error(r.errorClass, r.errorCode);
    a.entries = std::move(r.entries);
    return a;
}

SFileAnswer CComtradeTransfer::Open(std::uintptr_t holder, std::uint32_t session, const std::string& name,
                                    std::uint32_t position)
{
    const int traced = static_cast<int>(session);
    SComtradeName parsed;
    if (!ParseComtradeFileName(name, parsed)) {
        Platform::printf("ERROR (MMS_FILETRANSFER) - Invalid filename for file open: %s for session %d\n",
                         name.c_str(), traced);
        return Error(kFile, kNonExistent);
    }
    if (m_holder != 0) {
        MmsFileTrace("ERROR (MMS_FILETRANSFER) - Filetransfer is currently locked for file %s for client with "
                     "session %d",
                     name.c_str(), traced);
        return Error(kFile, kBusy);
    }
    m_holder = holder;
    m_session = session;
    m_name = parsed;
    MmsFileTrace("INFO (MMS_FILETRANSFER) - File transfer successfully locked for session %d", traced);
    MmsFileTrace("INFO (MMS_FILETRANSFER) - Starting Comtrade conversion for record %s for session %d",
                 parsed.record.c_str(), traced);
    std::string directory;
    if (m_board.Convert(session, ComtradeRecordNumber(parsed.record), directory) != 0) {
        Release();
        return Error(kFile, kOther);
    }
    m_directory = directory;
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += parsed.fileName;
    MmsFileTrace("INFO (MMS_FILETRANSFER) - Trying to open file %s for session %d", path.c_str(), traced);
    void* file = m_files.Open(path);
    if (!file) {
        Platform::printf("ERROR (MMS_FILETRANSFER) - fopen failed with errno %d for session %d\n",
                         Platform::errnoGet(), traced);
        Release();
        return Error(kFile, kAccessDenied);
    }
    SFileAnswer a;
    if (m_files.Seek(file, position) != 0) {
        Platform::printf("ERROR (MMS_FILETRANSFER) - fseek failed with errno %d for session %d\n",
                         Platform::errnoGet(), traced);
        a = Error(kFile, kPosition);
    } else if (m_files.Stat(file, a.open.attributes.size, a.open.attributes.modified) != 0) {
        Platform::printf("ERROR (MMS_FILETRANSFER) - fstat failed with errno %d for session %d\n",
                         Platform::errnoGet(), traced);
        a = Error(kFile, kAccessDenied);
    }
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
    MmsFileTrace("INFO (MMS_FILETRANSFER) - File opened with handle 0x%x for session %d",
                 static_cast<unsigned>(m_handle), traced);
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
    const int traced = static_cast<int>(m_session);
    if (!m_file || handle != m_handle) {
        Release();
        return Error(kFile, kAccessDenied);
    }
    a.data.resize(maxSize);
    long n = m_files.Read(m_file, a.data.data(), maxSize);
    if (n < 0) {
        Platform::printf("ERROR (MMS_FILETRANSFER) - fread failed with: filedata: 0x%x | size: %u | fp 0x%x | "
                         "ferror: %i |  errno: 0x%x for session %d\n",
                         0u, static_cast<unsigned>(maxSize), static_cast<unsigned>(m_handle), 1,
                         static_cast<unsigned>(Platform::errnoGet()), traced);
        Release();
        return Error(kResource, 0);
    }
    a.data.resize(static_cast<std::size_t>(n));
    a.moreFollows = maxSize != 0 && static_cast<std::size_t>(n) == maxSize;
    MmsFileTrace("INFO (MMS_FILETRANSFER) - Bytes read: %u for session %d", static_cast<unsigned>(n), traced);
    MmsFileTrace("INFO (MMS_FILETRANSFER) - More follows: %u for session %d", a.moreFollows ? 1u : 0u, traced);
    return a;
}

SFileAnswer CComtradeTransfer::Close(std::uintptr_t holder, std::int32_t handle)
{
    SFileAnswer a = CheckHolder(holder);
    if (a.errorClass != 0) return a;
    bool mine = m_file && handle == m_handle;
    if (mine)
        MmsFileTrace("INFO (MMS_FILETRANSFER) - File Transfer complete for session %d", static_cast<int>(m_session));
    Release();
    return mine ? a : Error(kFile, kAccessDenied);
}

void CComtradeTransfer::Release()
{
    if (m_holder == 0) return;
    const int traced = static_cast<int>(m_session);
    if (m_file) {
        if (m_files.Close(m_file) != 0)
            Platform::printf("ERROR (MMS_FILETRANSFER) - File close failed for file with handle 0x%x with errno %d "
                             "for session %d\n",
                             static_cast<unsigned>(m_handle), Platform::errnoGet(), traced);
        else
            MmsFileTrace("INFO (MMS_FILETRANSFER) - File closed with handle 0x%x for session %d",
                         static_cast<unsigned>(m_handle), traced);
    }
    if (m_board.EndConversion(m_session, ComtradeRecordNumber(m_name.record)) == 0)
        MmsFileTrace("INFO (MMS_FILETRANSFER) - Resources for fault record %s successfully released for session %d",
                     m_name.record.c_str(), traced);
    m_holder = 0;
    m_session = 0;
    m_file = nullptr;
    m_handle = 0;
    m_name = {};
    m_directory.clear();
    MmsFileTrace("INFO (MMS_FILETRANSFER) - File transfer successfully unlocked");
}

} // namespace MMS
