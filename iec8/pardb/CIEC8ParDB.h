// MMS::CIEC8ParDB: the MMS object directory file "/main/hd/cfg/IEC8ParDB_<port>.bin".
//
// Open reads the whole file, refuses it unless its magic, checksum, version,
// structure and compatibility key are right, and keeps the decoded image.
// A refused file is reported through CallError. The module's reader
// (ERefused::Remove) then removes what cannot be served, so that the main
// board rebuilds the configuration: "/main/hd/cfg/device.cif" always, and
// the file itself too when it is damaged (bad magic, checksum or structure)
// or belongs to another configuration (CompKey); a file of another version
// stays, and a file that could not be read (memory, short read) removes
// nothing. Other readers (ERefused::Keep, the default) leave both in place.
//
// WriteAll writes an image (the one loaded, or one a builder made) with the
// checksum over everything after the header.
#pragma once

#include <cstdint>
#include <vector>

#include "Iec8ParDbCodec.h"
#include "Iec8ParDbImage.h"

namespace MMS {

class CIEC8ParDB {
public:
    // CallError ids of the file's checks.
    static constexpr int kErrOpen = 3967;
    static constexpr int kErrAlloc = 3968;
    static constexpr int kErrRead = 3969;
    static constexpr int kErrVersion = 3970;
    static constexpr int kErrMagic = 4028;
    static constexpr int kErrChecksum = 4659;
    static constexpr int kErrCompKey = 4996;
    static constexpr int kErrMalformed = 4670;
    static constexpr int kErrCreate = 3966;
    static constexpr int kErrWrite = 4668;

    // The configuration that an IEC8ParDB file is built from.
    static constexpr const char* kDeviceCif = "/main/hd/cfg/device.cif";

    // What a refused file takes with it.
    enum class ERefused { Keep, Remove };

    explicit CIEC8ParDB(ERefused refused = ERefused::Keep) : m_refused(refused) {}

    // 0 when the file was read, checked and decoded; -1 (reported) otherwise.
    int Open(const char* path, std::uint32_t expectedCompKey);
    bool IsLoaded() const { return m_loaded; }

    const SIec8ParDbImage& GetImage() const { return m_image; }
    SIec8ParDbImage& GetImage() { return m_image; }

    std::uint32_t GetMaxDynamicAssociation() const { return m_image.maxDynamicAssociation; }
    std::uint32_t GetEdition() const { return m_image.edition; }
    std::uint32_t GetCompKey() const { return m_image.compKey; }

    // Section sizes in bytes of the opened file, by the header field that
    // gives them (the loader traces them).
    enum ESection {
        eHashNode, eMappingData, eMappingEntry, eReportEntry, eDttMappingEntry, eDttElementInfo, eExtRef,
        eLd, eLnInst, eLnType, eRtRef, eDataSet, eRcb, eLog, eLogControl, eGoCb, ePath, eString, eSgcb,
        eSectionCount
    };
    std::uint32_t GetSectionSize(ESection s) const { return m_sectionSizes[s]; }

    // Writes the held image: 0, or -1 (reported) on any failure.
    int WriteAll(const char* path) const { return WriteAll(path, m_image); }
    static int WriteAll(const char* path, const SIec8ParDbImage& image);

private:
    // Removes, when this reader removes anything, the device configuration
    // and, with `withFile`, the refused file.
    void RemoveRefused(const char* path, bool withFile) const;

    ERefused m_refused;
    SIec8ParDbImage m_image;
    std::uint32_t m_sectionSizes[eSectionCount] = {};
    bool m_loaded = false;
};

}  // namespace MMS
