// The server's own objects on the main board: the settings Beh, Mod,
// Health, NamPlt and ChLiv of the application name object references
// (their NumIdPath texts). At start the server writes its software revision
// below NamPlt (swRev, DC, VisString255) and, for each of Beh, Mod and
// Health that is configured, stVal = 1 (ST, Enum), q good and t now, each
// write one SETDATAVALUES under a session "IEC61850OwnObjects" opened for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "CMmsObjectDirectory.h"

namespace MMS {

struct SOwnObjectSettings {
    // Object reference texts; empty: not configured.
    std::string beh, mod, health, namPlt, chLiv;
};

// Reads the five settings: 0, or -1 for a null settings object (then
// everything stays not configured).
int MmsReadOwnObjectSettings(const TAppSettings* settings, SOwnObjectSettings& out);

class COwnObjectWriter {
public:
    static constexpr const char* kSessionName = "IEC61850OwnObjects";
    static constexpr int kSessionTimeoutMs = 5000;
    static constexpr int kCallTimeoutMs = 50;
    // Opens a session (its id, 0 when none) and closes it.
    using TOpen = std::function<std::int32_t(const char* name, int timeoutMs)>;
    using TClose = std::function<void(std::int32_t id)>;

    COwnObjectWriter(TOpen open, TClose close) : m_open(std::move(open)), m_close(std::move(close)) {}

    // One attribute below an object (`size` bytes of value): 0 when the
    // main board answered positively, else -1.
    int WriteOwnValue(const std::string& objectReference, const char* attribute, const char* fc, std::uint32_t dttType,
                      const void* value, std::size_t size);
    // stVal (when given), q good and t now below an object: the result of the last write.
    int WriteStatusValues(const std::string& objectReference, const std::int32_t* stVal);
    // swRev below NamPlt, then the status of Beh, Mod and Health; the
    // result of the Health writes (-1 when Health is not configured).
    int WriteOwnObjects(const SOwnObjectSettings& settings);

private:
    TOpen m_open;
    TClose m_close;
};

}  // namespace MMS
