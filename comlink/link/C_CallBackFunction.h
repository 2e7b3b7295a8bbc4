#pragma once
// The file-creation callback of the COMTRADE file transfer: the main board
// reports, long after the request, whether the files of a fault record are
// made and how they are named. Implemented by the front ends; called in the
// ComLink read task "tCliRead".
#include <cstdint>

namespace FirmwareBase {

class C_CallBackFunction {
public:
    C_CallBackFunction() = default;
    virtual ~C_CallBackFunction() = default;
    // result: 1 the files are there, 2 the creation still runs, else failed.
    virtual void CallBack(int32_t sessionId, uint32_t result, const char* firstName, const char* secondName,
                          uint32_t sequence) = 0;
};

}  // namespace FirmwareBase
