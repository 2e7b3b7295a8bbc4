// The main board's side of the COMTRADE file transfer over the service
// layer: the record directory comes from the ACSI record-directory call, a
// record is converted with GetFileStart and its file-creation result, and
// released with GetFileEnd. The converted files are read under the module's
// mount of the main board's RAM disk, "/mbram0".
#pragma once

#include "CComtradeTransfer.h"

#include "AcsiCalls.h"
#include "C_CallBackFunction.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace MMS {

// The three service-layer calls (the module's own by default).
struct SComtradeCalls {
    std::function<CRespBufferPtr<IEC61850::CGetRcdServerDirectoryResp>(std::int32_t session, int timeoutMs)>
        directory;
    // The main board's immediate result (2: conversion running).
    std::function<std::uint32_t(std::int32_t session, std::uint16_t record, FirmwareBase::C_CallBackFunction*,
                                std::uint32_t sequence)>
        fileStart;
    // 1 when the main board released the files.
    std::function<int(std::int32_t session, std::uint16_t record)> fileEnd;
    // Unnames the callback at the ComLink before it goes away.
    std::function<void(FirmwareBase::C_CallBackFunction*)> forget;

    static SComtradeCalls Module();
};

class CAcsiComtradeBoard : public IComtradeBoard {
public:
    static constexpr int kTimeoutMs = 600000;

    explicit CAcsiComtradeBoard(SComtradeCalls calls, int timeoutMs = kTimeoutMs);
    ~CAcsiComtradeBoard() override;
    CAcsiComtradeBoard(const CAcsiComtradeBoard&) = delete;
    CAcsiComtradeBoard& operator=(const CAcsiComtradeBoard&) = delete;

    bool GetRecords(std::uint32_t session, std::vector<SFaultRecord>& records) override;
    int Convert(std::uint32_t session, long recordNumber, std::string& directory) override;
    int EndConversion(std::uint32_t session, long recordNumber) override;

private:
    // The file-creation result of the conversion under way; called in the
    // ComLink read task.
    class CCreation : public FirmwareBase::C_CallBackFunction {
    public:
        void CallBack(std::int32_t sessionId, std::uint32_t result, const char* firstName, const char* secondName,
                      std::uint32_t sequence) override;
        // Starts a new conversion: its sequence number.
        std::uint32_t Reset();
        // The final result (13 on time-out) and the first file name.
        std::uint32_t Wait(int timeoutMs, std::string& firstName);

    private:
        std::mutex m_lock;
        std::condition_variable m_done;
        bool m_given = false;
        std::uint32_t m_sequence = 0;
        std::uint32_t m_result = 13;
        std::string m_first, m_second;
    };

    SComtradeCalls m_calls;
    int m_timeoutMs;
    CCreation m_creation;
};

} // namespace MMS
