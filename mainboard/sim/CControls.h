#pragma once
// The control model of the simulated main board: Select, SelectWithValue,
// Cancel and Operate on a controllable data object of the device (the
// request's reference is the data object's path). Operate sets the object's
// stVal from ctlVal (a Dbpos: true on, false off), reports the change and,
// when the module registered for it, sends the command termination. The
// object's ctlModel decides: status-only takes no control (AddCause 1), the
// sbo models need the object selected before Operate, and after any Select
// only the selected object may be operated (AddCause 18 object-not-selected).
// The refuse-next switch refuses the next control with the cause it was set
// to.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CSclDevice.h"

namespace MainBoard {

class CControls {
public:
    static constexpr uint16_t kSelect = 44, kSelectWithValue = 45, kCancel = 46, kOperate = 47;
    static constexpr uint16_t kCommandTermination = 48;
    static constexpr int32_t kObjectNotSelected = 18;

    // Sets a value of the model (with its report); false when refused.
    using TSetValue = std::function<bool(const std::string& reference, const std::string& value)>;
    // Sends a command termination body.
    using TSendTermination = std::function<void(const std::vector<uint8_t>& body)>;
    using TPrinter = std::function<void(const std::string&)>;

    CControls(CSclDevice& device, TSetValue setValue, TSendTermination sendTermination, TPrinter printer);

    // Answers one control request telegram (header and body): the answer
    // body, or false with the service error for a request it cannot read.
    bool Handle(uint16_t serviceCode, const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body,
                uint8_t& serviceError);
    // The next control is refused with this AddCause.
    void RefuseNext(int32_t addCause);

private:
    const SDataObject* ObjectOf(const std::vector<uint8_t>& path) const;

    CSclDevice& m_Device;
    TSetValue m_SetValue;
    TSendTermination m_SendTermination;
    TPrinter m_Printer;
    std::mutex m_Lock;
    std::string m_Selected;  // reference of the selected object
    int32_t m_RefuseNext = 0;
};

}  // namespace MainBoard
