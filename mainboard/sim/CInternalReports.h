#pragma once
// The main board's side of the module's six internal reports: the module
// enables each with SetURCBValues (its object reference is the ComObj
// entry's path), the main board then sends a general interrogation of every
// data attribute of the report's functional constraints, and after that one
// report per change. Reports carry a sequence number per report control
// block (1 for the first after an enable); a report of more data than fit
// one telegram is sent in segments whose sub-sequence number is the 1-based
// position of its first datum, with MoreSegmentsFollow on all but the last.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CConfigPublisher.h"
#include "CSclDevice.h"
#include "IDTT_Container.h"

namespace MainBoard {

class CAcsiServer;

class CInternalReports {
public:
    static constexpr size_t kDataPerSegment = 32;
    using TPrinter = std::function<void(const std::string&)>;

    CInternalReports(CAcsiServer& server, CSclDevice& device, std::mutex& modelLock, TPrinter printer);

    // The SetURCBValues request telegram (header and body); false when its
    // body cannot be read or names no internal report. A GI it asks for is
    // sent by Poll, after the answer.
    bool OnSetUrcbValues(const std::vector<uint8_t>& telegram, std::string& name);
    // Sends what is due (general interrogations asked for).
    void Poll();
    // One report with the changed attribute, when its report is enabled.
    void ReportChange(const SDataAttribute& attribute);
    // Quiet: reports of changes are sent without a console line each (GIs
    // and failures still say so), for floods of changes.
    void SetQuiet(bool on) { m_Quiet = on; }
    // General interrogations asked for of an internal report since start.
    uint32_t GiRequests(const std::string& name);
    // One report per internal report with the changed attributes of its
    // constraints (a value with its time stamp). A quality is reported as a
    // quality change, every other attribute as a data change.
    void ReportChanges(const std::vector<const SDataAttribute*>& attributes);
    // The report control block's name for a functional constraint ("" none).
    static std::string ReportOfFc(const std::string& fc);
    // The datum's reference: the data object's path, then one string-id
    // element per component below it ("mag", "f"), as path bytes.
    static std::vector<uint8_t> DataReference(const SDataAttribute& attribute);
    // Whether the reference names the datum or a structure that holds it:
    // its data object or a component on the way down to it.
    static bool Holds(const std::vector<uint8_t>& reference, const SDataAttribute& attribute);
    // The value a container carries as the model's text, for its basic
    // type; false for a type the model does not keep as text.
    static bool ValueText(const std::string& bType, const uint8_t* data, uint32_t size, std::string& text);
    // The attribute's value in a container of its basic type, under its
    // datum reference; null for a type no container carries.
    static FirmwareBase::IDTT_Container* ValueOf(const CSclDevice& device, const SDataAttribute& attribute);
    // The container type of a basic type (DTT_NONE for one no container carries).
    static uint32_t DttTypeOf(const std::string& bType);

private:
    struct SRcb {
        std::string name, fcs;
        std::vector<uint8_t> path;  // compressed object reference
        bool enabled = false;
        bool giDue = false;
        uint32_t clientId = 0;
        uint16_t seq = 0;
        uint32_t giRequests = 0;
    };
    // Sends one report (in segments); the caller holds m_Lock.
    void Send(SRcb& rcb, const std::vector<const SDataAttribute*>& data, bool gi);

    CAcsiServer& m_Server;
    CSclDevice& m_Device;
    std::mutex& m_ModelLock;
    TPrinter m_Printer;
    std::mutex m_Lock;
    std::vector<SRcb> m_Rcbs;
    std::atomic<bool> m_Quiet{false};
};

}  // namespace MainBoard
