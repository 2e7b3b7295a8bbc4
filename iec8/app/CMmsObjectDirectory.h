// MMS::CMmsObjectDirectory: the MMS object directory of the IEC 61850-8-1
// server. It chooses the IEC8ParDB file by the access point's port letter,
// opens it with the CompKey the application's settings expect, loads it
// into the MMS kit's VMD store (ReadAll), and fills the stack's local OSI
// address from the settings.
//
// The application's settings are handed in as their entries (name, object
// reference text, value text); the module base reads them from the ComObj
// settings file.
//
// Owned and called by the MMS main task ("tIEC8"); the edition is read by
// other parts of the server after the load.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "CIEC8ParDB.h"
#include "CTypeRegistry.h"
#include "CVmd.h"
#include "IsoLink.h"

namespace MMS {

// One entry of the application's settings object.
struct SAppSetting {
    std::uint32_t type = 0;  // entry type (3: an internal report)
    std::string name;        // entry name
    std::string path;        // object reference text (NumIdPath)
    std::string value;       // value text
};
using TAppSettings = std::vector<SAppSetting>;

// First entry of that name, or null.
const SAppSetting* FindSetting(const TAppSettings& settings, const char* name);

// One presentation, session or transport selector.
struct SOsiSelector {
    std::uint8_t length = 0;  // 0 to 4
    std::uint8_t bytes[4] = {};
};

// The MMS stack's local OSI address.
struct SLocalAddress {
    bool apTitlePresent = false;
    std::uint8_t arcCount = 0;
    std::uint16_t arcs[16] = {};
    bool aeQualifierPresent = false;
    std::uint32_t aeQualifier = 0;
    SOsiSelector pSel, sSel, tSel;
};

// The kit's local address as this record (the stack's defaults before the
// settings fill it), and the record into the kit's address: the AP title
// becomes an object identifier, the AE qualifier an integer. An AP title
// that forms no object identifier (first arc above 2, second above 39
// under 0 or 1) is left out and reported (error 4039).
SLocalAddress LocalAddressOf(const MmsKit::Iso::IsoAddress& kit);
void ApplyLocalAddress(const SLocalAddress& address, MmsKit::Iso::IsoAddress& kit);

// A selector from its settings text: two hexadecimal digits per byte, the
// first byte first, at most four bytes ("0001" is 00 01, "C1" is C1). A
// text of an odd length, of more than eight digits or with a character
// that is no hexadecimal digit is refused (-1, the selector unchanged).
// The empty text gives the empty selector. 0 otherwise.
int ParseOsiSelector(const std::string& text, SOsiSelector& selector);

class CMmsObjectDirectory {
public:
    static constexpr int kErrNoAccessPoint = 4037;

    // Error ids of the load (record errors; the record is skipped).
    static constexpr int kErrDomain = 3971;
    static constexpr int kErrType = 3972;
    static constexpr int kErrGetType = 3973;
    static constexpr int kErrVariable = 3975;
    static constexpr int kErrNvl = 3977;
    static constexpr int kErrJournal = 3981;
    static constexpr int kErrLogControl = 3982;
    static constexpr int kErrSvCb = 2198;
    static constexpr int kErrSelector = 4038;
    static constexpr int kErrApTitle = 4039;

    CMmsObjectDirectory() = default;
    CMmsObjectDirectory(const CMmsObjectDirectory&) = delete;
    CMmsObjectDirectory& operator=(const CMmsObjectDirectory&) = delete;

    // "/main/hd/cfg/IEC8ParDB_<letter>.bin" for N, F, J, P and E; the empty
    // name for any other text.
    static std::string GetParDBFileName(const std::string& portLetter);

    // The edition of the loaded model (1 until a file was opened).
    static std::uint32_t GetEdition();
    static void SetEdition(std::uint32_t edition);

    // Opens the file the settings name (accessPointName, CompKey): 0 or -1.
    // A refused file is removed with the device configuration as
    // CIEC8ParDB's module reader does.
    int OpenParDB(const TAppSettings& settings);
    std::uint32_t GetExpectedCompKey() const { return m_expectedCompKey; }

    // Creates the MMS objects of the opened file in the VMD store: domains,
    // dynamic types, variables (and "featureList"), data sets, journals and
    // the data of the log and sampled-value control blocks. 0, or -1 when no file is open. Record
    // errors are reported and the record is skipped.
    int LoadParDB(MmsKit::CVmd& vmd, MmsKit::CTypeRegistry& types);

    // Fills the local address from OsiApTitle, OsiAeQual, OsiPSel, OsiSSel
    // and OsiTSel; a null address changes nothing.
    void SetLocalAddress(const TAppSettings& settings, SLocalAddress* address) const;

    std::uint32_t GetMaxDynamicAssociation() const { return m_maxDynamicAssociation; }
    CIEC8ParDB& ParDb() { return m_parDb; }
    const CIEC8ParDB& ParDb() const { return m_parDb; }

private:
    void ReadDomains(MmsKit::CVmd& vmd);
    void ReadTypes(MmsKit::CTypeRegistry& types);
    void ReadVariables(MmsKit::CVmd& vmd, MmsKit::CTypeRegistry& types);
    void ReadDataSets(MmsKit::CVmd& vmd);
    void ReadLogs(MmsKit::CVmd& vmd);
    void ReadLogControls(MmsKit::CVmd& vmd);
    void ReadSvCbs(MmsKit::CVmd& vmd);

    // The module's reader: a file it refuses takes the device configuration
    // with it, so that the main board builds one that can be served.
    CIEC8ParDB m_parDb{CIEC8ParDB::ERefused::Remove};
    std::uint32_t m_expectedCompKey = 0;
    std::uint32_t m_maxDynamicAssociation = 1;
    // Element arrays of the dynamic types and the variables' data; both
    // live as long as the VMD store that points at them.
    std::deque<std::vector<MmsKit::SRuntimeElement>> m_typeElements;
    std::deque<std::vector<std::uint8_t>> m_variableData;
    std::uint32_t m_featureList = 0;
};

}  // namespace MMS
