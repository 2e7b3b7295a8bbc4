#pragma once
// The device a simulated main board serves, read from an SCL file: the IED
// chosen by name (or the first), its server access point (chosen by name,
// else the only one with a Server, else the first of them), what
// of the file lies outside the module's schema tables (each element or
// attribute name once, with a count), and the live data model: every data
// attribute of every logical node of the IED's server, from the
// DataTypeTemplates, with value, quality and time.
//
// Object paths are formed as the object-directory builder forms them, so
// the module and the main board name the same objects: a node's cif:aomPath,
// else (logical device's position among the server's LDevice elements) /
// (node's position among the device's children); a data object's DOI
// cif:aomPath, else the node's path and the DO's position among all the
// children of its LNodeType (Private, Text and comments included).
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Orvanta::Korvelan::Scl {
class CDocument;
class CNode;
}  // namespace Orvanta::Korvelan::Scl

namespace MMS {
struct SIec8ParDbImage;
}

namespace MainBoard {

struct SDataAttribute {
    std::string reference;  // "PR1PROT/XCBR1.Pos.stVal"
    std::string objectPath; // numeric path of the data object ("1/4/2")
    std::string relative;   // the components below the data object ("mag.f")
    std::string fc;
    std::string bType;      // BOOLEAN, FLOAT32, Dbpos, Quality, Timestamp ...
    std::string enumType;   // the EnumType of an Enum
    std::string value;      // as text
    uint16_t quality = 0;   // validity good
    uint64_t timeMs = 0;    // ms since 1970
};

// A logical node of the server: its reference ("PR1PROT/LLN0"), numeric
// path and element (for its SettingControl, DataSet ... children).
struct SLogicalNode {
    std::string ldName;     // "PR1PROT"
    std::string reference;  // "PR1PROT/LLN0"
    std::string path;       // "1/1"
    Orvanta::Korvelan::Scl::CNode* node = nullptr;
};

// A data object, or a sub-data-object of one ("PR1MEAS/MMXU1.A.phsB", of
// its own DOType, with its data object's path).
struct SDataObject {
    std::string reference;  // "PR1PROT/XCBR1.Pos"
    std::string objectPath;
    std::string cdc;
    std::string doType;              // the DOType's id
    std::vector<size_t> attributes;  // indexes into the model's attributes
};

class CSclDevice {
public:
    CSclDevice();
    ~CSclDevice();
    CSclDevice(const CSclDevice&) = delete;
    CSclDevice& operator=(const CSclDevice&) = delete;

    // Reads the file (the schema factory must be installed). false with the
    // reason in error when the file cannot be served. accessPoint names the
    // server access point to serve; empty: the IED's only access point with
    // a Server, or the first of several (GetNotes says so).
    bool Load(const std::string& file, const std::string& iedName, std::string& error,
              const std::string& accessPoint = std::string());
    bool LoadText(const std::string& text, const std::string& iedName, std::string& error,
                  const std::string& accessPoint = std::string());
    // The module port the configuration is published for (N, F, J, P or E;
    // F unless set): it names the files and accessPointName, whatever the
    // access point's own name.
    void SetPortLetter(const std::string& letter) { m_PortLetter = letter; }
    // What the load chose or added that a user should hear of, one line each.
    const std::vector<std::string>& GetNotes() const { return m_Notes; }
    // What of the file the board leaves out (data objects of types the
    // data type tree cannot store), one line each with type and reason.
    const std::vector<std::string>& GetLeftOut() const { return m_LeftOut; }
    // Takes the data set members of these logical nodes ("domain/LN", the
    // nodes the object directory left out) out of the document; one line
    // per member taken out, with the reason. The module refuses a data set
    // with a member it cannot find, and with it the report control blocks
    // that send it.
    std::vector<std::string> LeaveOutMembersOf(const std::vector<std::string>& nodes, const std::string& why);
    // Adds the leaves of the module's types (the object directory built from
    // this document) that the file's types lack, of the FCs whose reads the
    // module forwards (SP, SG; SE reads the SG values), each element of an
    // array by its index: a relay's board holds every leaf of the model it
    // was configured with, with the file's value or its type's default.
    // Returns how many were added.
    size_t AddLeavesOfModuleTypes(const MMS::SIec8ParDbImage& image);

    Orvanta::Korvelan::Scl::CNode* GetRoot() const;
    Orvanta::Korvelan::Scl::CNode* GetTemplates() const { return m_Templates; }
    const std::string& GetIedName() const { return m_IedName; }
    const std::string& GetPortLetter() const { return m_PortLetter; }
    // The served access point's own name (it finds the device's ConnectedAP).
    const std::string& GetAccessPointName() const { return m_AccessPointName; }
    uint32_t GetEdition() const { return m_Edition; }
    // Name of an element or "element@attribute" outside the schema tables,
    // with how often it occurs.
    const std::map<std::string, int>& GetOutsideSchema() const { return m_Outside; }

    std::vector<SDataAttribute>& Attributes() { return m_Attributes; }
    // The data objects of the logical nodes; FindObject finds their
    // sub-objects as well.
    const std::vector<SDataObject>& Objects() const { return m_Objects; }
    std::vector<std::string> LogicalDevices() const { return m_LDevices; }
    const std::vector<SLogicalNode>& LogicalNodes() const { return m_Nodes; }
    // The attribute of that reference (also the data object's reference
    // followed by ".stVal" and the like), or null.
    SDataAttribute* Find(const std::string& reference);
    const SDataObject* FindObject(const std::string& reference) const;
    // The DAType id of a Struct attribute ("PR1MEAS/MMXU1.A.phsB.cVal"),
    // empty for a reference that is none.
    std::string StructTypeOf(const std::string& reference) const;
    // The attribute that holds the time stamp of this one's value: the "t"
    // beside it or above it within its data object; null for none.
    SDataAttribute* TimeStampOf(const SDataAttribute& attribute);
    // The ord of an enumeration's value text (or of a number); false when
    // the text is none of its values.
    bool EnumOrd(const std::string& enumType, const std::string& text, int32_t& ord) const;
    // An attribute of an element as text ("" without), and its cif:aomPath
    // as path text ("" without).
    static std::string AttributeOf(const Orvanta::Korvelan::Scl::CNode* node, const char* name);
    static std::string AomPathOf(const Orvanta::Korvelan::Scl::CNode* node);
    // Path of the LLN0 data object of the first logical device ("" without).
    std::string Lln0ObjectPath(const std::string& doName) const;

private:
    void Census(Orvanta::Korvelan::Scl::CNode* node);
    // Takes out of the document the types the data type tree cannot store
    // and the data objects of such types, so that every file built from it
    // agrees; the data objects are named per logical node in BuildModel.
    void LeaveOutTypesBeyondLimits();
    // Takes out the data objects that the object directory has no MMS type
    // for (a CDC outside its table, an array length missing); they are
    // named per logical node in BuildModel.
    void LeaveOutObjectsWithoutMmsType();
    // Gives every buffered report control block of the server without
    // cif:maxMemPct an even share of what the others leave free.
    void ShareBufferedReportMemory(Orvanta::Korvelan::Scl::CNode* server);
    // Writes the intAddr of every GOOSE ExtRef of the server as the module
    // matches it: the domain and item of the publisher's data set member
    // that holds the ExtRef's data (its srcLDInst, when missing, from its
    // ldInst). An ExtRef without such a member is named in GetLeftOut.
    void WriteExtRefAddresses(Orvanta::Korvelan::Scl::CNode* server);
    // That member's "domain/item", or empty with the reason in why; note
    // says when the data lies in several members and the first is taken.
    std::string ExtRefAddress(Orvanta::Korvelan::Scl::CNode* extRef, std::string& why, std::string& note) const;
    // Takes out the data set members that gone() names (logical device,
    // logical node, the member's data object); one line each, ending in
    // why and the member's place in the file.
    template <class F>
    std::vector<std::string> LeaveOutMembers(F&& gone, const std::string& why);
    Orvanta::Korvelan::Scl::CNode* m_Server = nullptr;
    bool BuildModel(Orvanta::Korvelan::Scl::CNode* server, std::string& error);
    void AddNode(Orvanta::Korvelan::Scl::CNode* ln, const std::string& ldName, const std::string& lnPath);
    // Only the attributes of only, when given.
    void ApplyInstanceValues(Orvanta::Korvelan::Scl::CNode* element, const std::string& reference,
                             const std::set<size_t>* only = nullptr);
    void AddAttributes(SDataObject& object, const std::string& prefix, const std::string& fc,
                       Orvanta::Korvelan::Scl::CNode* daOrBda, int depth, const std::string& index = "");

    std::unique_ptr<Orvanta::Korvelan::Scl::CDocument> m_Document;
    Orvanta::Korvelan::Scl::CNode* m_Templates = nullptr;
    std::string m_IedName, m_PortLetter = "F", m_AccessPointName;
    std::vector<std::string> m_Notes, m_LeftOut;
    std::string m_Domain;  // the MMS domain of the logical device being read (ldName, else IED and inst)
    // LNodeType id -> the data objects taken out of it: name and reason.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> m_LeftOutDos;
    uint32_t m_Edition = 1;
    std::map<std::string, int> m_Outside;
    std::vector<SDataAttribute> m_Attributes;
    std::vector<SDataObject> m_Objects;
    std::vector<SDataObject> m_SubObjects;
    std::map<std::string, size_t> m_SubObjectsByReference;  // index into m_SubObjects
    std::map<std::string, std::string> m_StructTypes;        // Struct attribute -> its DAType id
    std::vector<SLogicalNode> m_Nodes;
    std::vector<std::string> m_LDevices;
    std::map<std::string, size_t> m_ByReference;
    std::map<std::string, Orvanta::Korvelan::Scl::CNode*> m_DoTypes, m_DaTypes, m_LnTypes;
    std::map<std::string, std::string> m_FirstLln0Paths;
    std::map<std::string, std::string> m_EnumFirst;  // EnumType -> its first member's text
    std::map<std::string, std::map<std::string, int32_t>> m_EnumOrds;  // EnumType -> text -> ord  // DO name -> path, first LD
};

}  // namespace MainBoard
