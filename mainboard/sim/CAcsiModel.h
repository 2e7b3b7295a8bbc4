#pragma once
// The ACSI services the simulated main board answers from its data model,
// besides reports and controls: value writes (SetDataValues), data
// definitions, data-set values and deletion, the setting groups of every
// SettingControl (SelectActiveSG, SelectEditSG, SetSGValues,
// ConfirmEditSGValues, CancelEditSG, GetSGValues, GetSGCBValues), the log
// services of the main board's own (empty) logs, and the record directory
// of the fault records it serves.
//
// References are the object directory's numeric paths: a data object's
// path, a setting-group control block's path (its cif:aomPath, else the
// LN0's path and the SettingControl's position among the LN0's children),
// a data set's path (the same rule for the DataSet element). Values travel
// under the datum reference of each attribute (CInternalReports).
//
// Setting groups: each group keeps its own values of the SG attributes of
// the control block's logical device; the active group's values are the
// model's. An edit works on a copy of the edited group, which
// ConfirmEditSGValues stores (and, for the active group, applies to the
// model with its reports) and CancelEditSG drops. GetSGValues answers FC SP
// with the settings outside the groups, SG with the active group's values
// and SE with the edited group's (outside an edit, the active group's),
// each for a data object, a component of one or one attribute. An attribute
// the file declares with FC SE alone (as some tools write the settings of
// the groups) is such a setting of the groups: SG and SE read it alike.
//
// As a relay's main board does, it refuses a client's write (a session
// "IEC61850-8-1") of FC ST or MX values: those are the process's; the
// module's own writes of them (its own objects, under its own sessions) are
// taken. A write of FC SG is refused (the active group's values change only
// by an edit, FC SE, and its confirmation). The edit belongs to the session
// that selected it: another session's SelectEditSG, SetSGValues,
// ConfirmEditSGValues or CancelEditSG is refused while it is open.
//
// Service errors answered: 1 no such object, data set or control block; 3
// a data set of the configuration cannot be deleted, a value the model
// refuses, a client's write of FC ST or MX, a write of FC SG; 4 SetSGValues
// or ConfirmEditSGValues without a group selected for editing; 5 a setting
// group number outside 1 to NumOfSG (0 also for SelectEditSG, which ends
// the edit); 8 the edit is another session's; 10 a request whose body
// cannot be read.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CSclDevice.h"

namespace MainBoard {

class CAcsiServer;

class CAcsiModel {
public:
    // Sets a value of the model (with its report); false when refused.
    using TSetValue = std::function<bool(const std::string& reference, const std::string& value, const char* why)>;
    using TPrinter = std::function<void(const std::string&)>;
    // The name of an open session of the module ("" when none is open
    // under that id).
    using TSessionName = std::function<std::string(int32_t sessionId)>;
    // The session name under which the module acts for an MMS client.
    static constexpr const char* kClientSessionName = "IEC61850-8-1";

    struct SGroups {
        std::string ldName, path;
        uint8_t numOfSG = 1, actSG = 1, editSG = 0;
        int32_t editSession = 0;  // the session whose edit is open
        uint64_t lastActivationMs = 0;
    };

    CAcsiModel(CSclDevice& device, std::mutex& modelLock, TSetValue setValue, TPrinter printer,
               TSessionName sessionName = nullptr);

    // Installs the handlers of the services answered here.
    void Install(CAcsiServer& server);
    // Fault record N is "<directory>/rec<N>.cfg" (and ".dat").
    void SetRecordDirectory(const std::string& directory);
    // The GOOSE control blocks' GoEna, by the block's object path: the getter
    // answers 1, 0, or -1 for a path no publication has; the setter false for
    // such a path. Without them GETGOCBVALUES and SETGOCBVALUES are refused.
    using TGoEnaGet = std::function<int(const std::vector<uint8_t>& path)>;
    using TGoEnaSet = std::function<bool(const std::vector<uint8_t>& path, bool enabled)>;
    void SetGoEnaAccess(TGoEnaGet get, TGoEnaSet set);

    std::vector<SGroups> SettingGroups();
    // Activates a setting group of a logical device as the relay's own
    // panel would (as SelectActiveSG does); false, with the reason in
    // `reply`, for a device without setting groups or a group it lacks.
    bool ActivateGroup(const std::string& ldName, long group, std::string& reply);
    // Path of the data set of that LN0 reference and name ("" none).
    std::string DataSetPath(const std::string& lnReference, const std::string& name) const;

private:
    struct SDataSet {
        std::string ldName, name, path;
        // Member references ("PR1PROT/PTOC1.Op[.general]") with their FC.
        std::vector<std::pair<std::string, std::string>> members;
    };
    struct SSettingControl {
        SGroups groups;
        std::vector<size_t> attributes;                    // the group settings (SG, or SE alone) of the logical device
        std::vector<std::map<size_t, std::string>> values; // per group (index 0 = group 1)
        std::map<size_t, std::string> edit;                // the edited group's values
    };
    using TAnswer = std::function<bool(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body,
                                       uint8_t& error)>;
    // An answer that depends on the session the request came under.
    using TSessionAnswer = std::function<bool(const std::vector<uint8_t>& telegram, int32_t session,
                                              std::vector<uint8_t>& body, uint8_t& error)>;

    void Collect();
    void On(CAcsiServer& server, uint16_t code, TAnswer answer);
    void OnSession(CAcsiServer& server, uint16_t code, TSessionAnswer answer);
    bool GetGoCbValues(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error);
    bool SetGoCbValues(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error);
    bool SetDataValues(const std::vector<uint8_t>& telegram, int32_t session, std::vector<uint8_t>& body,
                       uint8_t& error);
    bool GetDataDefinition(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error);
    bool GetDataSetValues(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error);
    bool DeleteDataSet(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error);
    bool SelectGroup(bool active, const std::vector<uint8_t>& telegram, int32_t session, std::vector<uint8_t>& body,
                     uint8_t& error);
    bool SetSgValues(const std::vector<uint8_t>& telegram, int32_t session, std::vector<uint8_t>& body,
                     uint8_t& error);
    bool EndEdit(bool confirm, const std::vector<uint8_t>& telegram, int32_t session, std::vector<uint8_t>& body,
                 uint8_t& error);
    // Whether another session holds the control block's edit (m_Lock held):
    // an edit whose session has closed is dropped.
    bool EditedByOther(SSettingControl& control, int32_t session);
    // Makes the group active (under m_Lock): the values it brings.
    std::map<size_t, std::string> Activate(SSettingControl& control, uint8_t group);
    // Ends the edit of a client whose session has closed; true if it did.
    bool DropEditOfClosedSession(SSettingControl& control);
    bool GetSgValues(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error);
    bool GetSgcbValues(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error);
    bool GetLogStatusValues(const std::vector<uint8_t>& telegram, std::vector<uint8_t>& body, uint8_t& error);
    bool GetRecordDirectory(std::vector<uint8_t>& body);

    // The control block of a reference (m_Lock held); null for none.
    SSettingControl* ControlOf(const std::vector<uint8_t>& path);
    const SDataSet* DataSetOf(const std::vector<uint8_t>& path) const;
    // The attribute whose datum reference this is; -1 for none.
    long AttributeOf(const std::vector<uint8_t>& reference) const;
    // The values of a group (1 to NumOfSG; m_Lock held, not m_ModelLock):
    // the active group's are the model's, which "set" may have changed.
    std::map<size_t, std::string> GroupValues(const SSettingControl& control, uint8_t group);
    // Writes group values into the model (without m_Lock held).
    void Apply(const std::map<size_t, std::string>& values, const char* why);

    CSclDevice& m_Device;
    std::mutex& m_ModelLock;
    TSetValue m_SetValue;
    TPrinter m_Printer;
    TSessionName m_SessionName;
    std::mutex m_Lock;  // setting groups and the record directory
    std::vector<SSettingControl> m_Controls;
    std::vector<SDataSet> m_DataSets;
    // Byte order of two references. std::less of vectors makes g++ 12 at -O3
    // see an unbounded memcmp (a false stringop-overread warning).
    struct SBytesLess {
        bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const
        {
            const size_t n = a.size() < b.size() ? a.size() : b.size();
            const int order = n != 0 ? std::memcmp(a.data(), b.data(), n) : 0;
            return order != 0 ? order < 0 : a.size() < b.size();
        }
    };
    std::map<std::vector<uint8_t>, size_t, SBytesLess> m_ByDatum;  // datum reference -> attribute
    TGoEnaGet m_GoEnaGet;
    TGoEnaSet m_GoEnaSet;
    std::string m_RecordDirectory;
};

}  // namespace MainBoard
