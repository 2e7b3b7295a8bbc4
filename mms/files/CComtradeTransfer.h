// The one COMTRADE file transfer of the module: the main board converts a
// fault record on request, one association at a time holds the transfer
// (FileOpen to FileClose, a failed file service, the 600 s timer or its
// disconnect) and reads the converted file.
#pragma once

#include "ComtradeFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace MMS {

// The main board's side (ACSI record directory and conversion calls).
class IComtradeBoard {
public:
    virtual ~IComtradeBoard() = default;
    virtual bool GetRecords(std::uint32_t session, std::vector<SFaultRecord>& records) = 0;
    // Converts the record; 0 and the directory of the converted files.
    virtual int Convert(std::uint32_t session, long recordNumber, std::string& directory) = 0;
    // Releases the converted files; 0 or -1.
    virtual int EndConversion(std::uint32_t session, long recordNumber) = 0;
};

// Read access to the converted files.
class IComtradeFileAccess {
public:
    virtual ~IComtradeFileAccess() = default;
    virtual void* Open(const std::string& path) = 0;                      // null on failure
    virtual int Seek(void* file, std::uint32_t position) = 0;             // 0 or -1
    virtual int Stat(void* file, std::uint32_t& size, std::uint32_t& modified) = 0;
    virtual long Read(void* file, std::uint8_t* buffer, std::size_t size) = 0;   // -1 on error
    virtual int Close(void* file) = 0;
};

// Outcome of one file service: error class 0 with the answer, or an MMS
// error class and code.
struct SFileAnswer {
    int errorClass = 0;
    int errorCode = 0;
    MmsKit::Mms::SFileOpenResponse open;
    std::vector<std::uint8_t> data;
    bool moreFollows = false;
    std::vector<MmsKit::Mms::SDirectoryEntry> entries;
};

class CComtradeTransfer {
public:
    CComtradeTransfer(IComtradeBoard& board, IComtradeFileAccess& files) : m_board(board), m_files(files) {}

    // `holder` names the association (any unique non-zero value).
    SFileAnswer Directory(std::uint32_t session, const std::string& pattern, const std::string& continueAfter);
    SFileAnswer Open(std::uintptr_t holder, std::uint32_t session, const std::string& name, std::uint32_t position);
    SFileAnswer Read(std::uintptr_t holder, std::int32_t handle, std::size_t maxSize);
    SFileAnswer Close(std::uintptr_t holder, std::int32_t handle);
    // Timer expiry or the holder's disconnect.
    void Release();
    std::uintptr_t Holder() const { return m_holder; }

private:
    SFileAnswer Error(int cls, int code) const;
    SFileAnswer CheckHolder(std::uintptr_t holder) const;

    IComtradeBoard& m_board;
    IComtradeFileAccess& m_files;
    std::uintptr_t m_holder = 0;
    std::uint32_t m_session = 0;
    SComtradeName m_name;
    std::string m_directory;
    void* m_file = nullptr;
    std::int32_t m_handle = 0;
    std::int32_t m_nextHandle = 0;
};

} // namespace MMS
