#pragma once
// CStringIdHandler: the ComMessages handler (type 4, task "stringIdH") that
// carries the string-id registry's questions to the main board, whose
// registry is the master, and waits for the answers.
//
// Constructing it installs the five synchronisation callbacks in
// CStringIdConverter; from then on the converter asks the main board for
// texts and ids it does not know. Every question waits at most the time-out
// (10000 ms) for its answer in its own transaction slot, so any number of
// tasks may ask at the same time; without a connection to the main board a
// question fails at once.
//
// The handler only asks: a message the main board sends without a request
// gets no message object and is dropped.
#include <cstdint>
#include <string>

#include "CComMessageHandler.h"

namespace SessionManager {

class CStringIdHandler : public ComMessages::TComMessageHandler<CStringIdHandler> {
public:
    static constexpr int kTimeoutMs = 10000;
    static constexpr uint32_t kMainBoard = 4;

    CStringIdHandler();

    const char* GetTaskName() const override { return "stringIdH"; }
    void Dispatch(ComMessages::CComMessage&) override {}
    ComMessages::CComMessage* CreateMessage(const ComMessages::CComMessageHeader&) override { return nullptr; }

    // The questions; each answers the result for a missing answer (0, false)
    // when no answer came within the time-out.
    int32_t GetIdFromString(const char* text);
    // The text of an id, as the caller's own copy; false when no answer came.
    bool GetStringFromId(int32_t id, std::string& text);
    bool IsValidId(int32_t id);
    int32_t StartMergeWithMaster(int32_t ownMaxId);
    int32_t GetMasterMaxId();

    // The five callbacks of the converter, in the order SetCallbacks takes
    // them. The text of an id is the calling task's own copy: it stays valid
    // until the same task asks for a text again.
    static int32_t IdOfTextCallback(const char* text);
    static const char* TextOfIdCallback(int32_t id);
    static bool IsValidCallback(int32_t id);
    static int32_t MergeCallback(int32_t ownMaxId);
    static int32_t MasterMaxCallback();
    // Installs them in the converter (the constructor does so).
    static void InstallCallbacks();

    // Tests shorten the wait.
    void SetTimeout(int ms) { m_TimeoutMs = ms; }

private:
    bool Ask(ComMessages::CComMessage& request, ComMessages::CComMessage& response);

    int m_TimeoutMs = kTimeoutMs;
};

// First-level step of the module base: initialises the handler and, when that
// worked, synchronises the string ids with the main board through the
// overview and correction files. Prints "StringID Synchronize Runned", or
// "--> SessionManager::CStringIdHandler::GetInstance() failed" and answers
// false.
bool InitializeStringIdSynchronisation(const char* overviewPath = "/tffs0/ramdisk/StringID.ovw",
                                       const char* correctionPath = "/tffs0/ramdisk/StringID.cor");

} // namespace SessionManager
