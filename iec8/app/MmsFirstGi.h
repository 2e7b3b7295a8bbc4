// The signal that the first general interrogation of every internal report
// has ended: it lets the transport accept MMS clients and GOOSE start, and
// sets the application's health to 1 (ok). The flag is one byte, written
// once by the MMS main task and polled by the others without a lock.
#pragma once

#include <cstdint>
#include <functional>

// Traces "IEC8 First GI completed", sets the flag, traces "IEC8 Signalize
// Health state to ComBase" and calls the health hook with 1.
void MmsFirstGiCompleted();
std::uint8_t MmsIsFirstGiDone();
// Blocks (1000 ms steps) until the flag is set; answers it.
std::uint8_t MmsWaitFirstGi();
// The module base's health setter of the application (type, key, health).
void MmsSetHealthHook(std::function<void(int health)> hook);
