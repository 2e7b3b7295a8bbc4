// The sample device as the mapping tests use it: the object directory file
// iec8build makes of the sample SCL, loaded into a VMD store, and the data
// type tree of the same SCL in this process; values of its data objects as
// the main board reports them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CMmsObjectDirectory.h"
#include "IDTT_Container.h"
#include "tBinData.h"

namespace SampleModel {

// Builds the file of an SCL of the test data into the host's run directory
// and loads its data type tree (once per process, of one SCL); false on
// failure. The file is made by iec8build, or by `build` (given the SCL
// file) in this process when names outside the built-in string ids must
// keep this process's dynamic ids.
bool Prepare(const char* scl = "relay.scd", const std::function<bool(const std::string&)>& build = {});

// The packed path as a compressed path.
Orvanta::Korvelan::Scl::tCompressedPath PathOf(const std::vector<std::uint8_t>& bytes);

class CSample {
public:
    CSample();
    // Opens and loads the file of the port letter: 0 or -1.
    int Load(const char* port = "J");
    // The object path of a data object's entry in a node of PR1PROT, with
    // the entry's DTT type; the entry of the mapping's FC slot (1 ST, 4 SP,
    // 5 SG).
    std::vector<std::uint8_t> ObjectPath(const char* node, const char* object, std::string& dttType, int slot = 1);
    // The bytes of a component in the MMS variable memory, null when none.
    const std::uint8_t* Memory(const char* item);

    MmsKit::SKitLimits m_limits;
    MmsKit::CTypeRegistry m_types;
    MmsKit::CVmd m_vmd;
    MMS::CMmsObjectDirectory m_dir;
};

// The ST part of a data object of the DOType with stVal, q and t set (the
// caller owns it).
FirmwareBase::IDTT_Container* StValue(const std::string& doType, bool stVal, std::uint16_t quality, std::uint64_t t);

}  // namespace SampleModel
