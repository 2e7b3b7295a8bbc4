// The module's COMTRADE file services: the main board reached over the
// service layer, the converted files read under "/mbram0", the one file
// transfer and its task "tIEC8Filt", joined to the MMS indications.
#pragma once

#include "CAcsiComtradeBoard.h"
#include "CComtradeFileTask.h"
#include "CMmsIndications.h"
#include "CPlatformComtradeFiles.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace MMS {

class CComtradeService {
public:
    // resultPipe: write end of "filet_pipe_to_main".
    // timeoutMs: the longest wait for the main board; holdMs: how long one
    // association may hold the transfer.
    CComtradeService(int resultPipe, SComtradeCalls calls, int timeoutMs = CAcsiComtradeBoard::kTimeoutMs,
                     int holdMs = CComtradeFileTask::kHoldMs);

    // Starts "tIEC8Filt" and hands the file indications to it: 0, or 1 when
    // the task cannot be had (the file services then answer "file: other").
    // closeSession closes an association's ACSI session after its file work.
    int Start(CMmsIndications& indications, std::function<void(std::uint32_t session)> closeSession);

private:
    std::uint32_t SessionOf(int conn);

    CAcsiComtradeBoard m_board;
    CPlatformComtradeFiles m_files;
    CComtradeTransfer m_transfer;
    CComtradeFileTask m_task;
    // Sessions of the associations with file work, noted in "tIEC8" and
    // asked in "tIEC8Filt".
    std::mutex m_lock;
    std::map<int, std::uint32_t> m_sessions;
};

} // namespace MMS
