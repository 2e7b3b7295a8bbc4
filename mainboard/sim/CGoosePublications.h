#pragma once
// The main board's side of the module's GOOSE publishing: for every GOOSE
// control block the module publishes (an own block with a path in the
// IEC8ParDB file the main board published), a publication data block over
// the high-priority channel (protocol 2) with the current values of the
// block's data-set members, taken from the live data model. Blocks go out
// when the module asks for its GOOSE GI (protocol 4) and whenever a member
// value changes. A member's value travels in the data type tree's memory
// form of its type with the type's DTT code (DttValue), as the module
// converts it; a member that is a whole data object or sub-object travels
// as its DOType's DTT value (type 2, key the DOType's string id), a
// structured attribute as its DAType's (DTT_STRUCT, key the DAType's string
// id), with every basic attribute the model has, and a change of any
// attribute of its constraint below it sends it; a member of a type not
// listed in DttValue travels without a value (the module keeps what it has).
// Subscription data blocks from the module (protocol 2) are printed, one
// line each, with every input's value in hexadecimal.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CSclDevice.h"

namespace MainBoard {

class CHighPrioPeer;

class CGoosePublications {
public:
    using TPrinter = std::function<void(const std::string& line)>;
    CGoosePublications(CSclDevice& device, std::mutex& modelLock, TPrinter printer);
    ~CGoosePublications();
    CGoosePublications(const CGoosePublications&) = delete;
    CGoosePublications& operator=(const CGoosePublications&) = delete;

    // Reads the published blocks from the IEC8ParDB file (module path):
    // false with the reason when the file cannot be read.
    bool Load(const std::string& iec8ParDb, uint32_t compKey, std::string& error);
    // Starts the channel end (host byte order): false when it cannot bind.
    bool Start(uint32_t address, uint32_t moduleAddress);
    void Stop();

    // A data attribute changed (the model lock held): the blocks it feeds go
    // out, those with the attribute or its whole data object as a member.
    void Changed(const SDataAttribute& attribute);
    // GoEna of the block published at that packed object path: 1, 0, or -1
    // when no block has it.
    int GoEna(const std::vector<uint8_t>& path);
    // Switches the block's transmission (the "transmission enabled" flag of
    // its data blocks) and sends it at once; false when no block has the path.
    bool SetGoEna(const std::vector<uint8_t>& path, bool enabled);
    // Sends every block now; the number sent.
    size_t SendAll();
    size_t Count() const { return m_Blocks.size(); }
    const std::vector<std::string>& GetLines() const { return m_Lines; }

    // The data type tree's memory form of a value of a basic type and its
    // DTT type code: BOOLEAN, INT8..INT64, INT8U..INT32U, FLOAT32, Enum,
    // Dbpos/Tcmd, Octet64, VisString64, VisString255, Timestamp, Quality;
    // empty (type 0) for others.
    static std::vector<uint8_t> DttValue(const CSclDevice& device, const SDataAttribute& attribute, uint8_t& type);

private:
    // One data-set member: a data attribute of a basic type, or a whole
    // data object, sub-object or structured attribute (with every attribute
    // of its constraint below it); none for a member the model does not
    // have (it travels without a value).
    struct SMember {
        std::string attribute;  // "PR1PROT/PTOC1.Op.general", else ""
        std::string object;     // "PR1MEAS/MMXU1.TotW", "PR1MEAS/MMXU1.A.phsB.cVal", else ""
        std::string type;       // the object's DOType, or the structured attribute's DAType
        bool structure = false; // object is a structured attribute
        std::string fc;
        // A change of that attribute is a change of this member.
        bool Holds(const SDataAttribute& attribute) const;
    };
    struct SBlock {
        std::string gocbRef;
        uint8_t address[16] = {};
        std::vector<SMember> members;
        uint32_t sequence = 0;
        bool enabled = true;   // GoEna: published from the start
    };
    SBlock* FindBlock(const std::vector<uint8_t>& path);
    void Send(SBlock& block);
    // The DTT value of an object member (its type's instance, every basic
    // attribute of the model written at its place); empty when the type is
    // not in the data type tree.
    std::vector<uint8_t> ObjectValue(const SMember& member, uint32_t& key) const;
    void PrintSubscriptionData(const std::vector<uint8_t>& payload);

    CSclDevice& m_Device;
    std::mutex& m_ModelLock;
    TPrinter m_Printer;
    std::vector<SBlock> m_Blocks;
    std::unique_ptr<CHighPrioPeer> m_Peer;
    std::mutex m_SendLock;
    std::vector<std::string> m_Lines;
};

}  // namespace MainBoard
