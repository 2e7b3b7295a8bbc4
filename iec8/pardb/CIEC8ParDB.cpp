#include "CIEC8ParDB.h"

#include <cerrno>
#include <string>

#include "CTaskDelay.h"
#include "CallError.h"
#include "IoLib.h"
#include "Stdio.h"

namespace MMS {

namespace {

// Reads the whole file; 0, or the error id already reported.
int ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes)
{
    Platform::FILE* file = Platform::fopen(path, "rb");
    if (file == nullptr) {
        CallError(CIEC8ParDB::kErrOpen, 0, 100, "CIEC8ParDB: Unable to open file %s", path);
        return CIEC8ParDB::kErrOpen;
    }
    long size = -1;
    if (Platform::fseek(file, 0, 2 /* SEEK_END */) == 0) size = Platform::ftell(file);
    if (size < 0 || Platform::fseek(file, 0, 0 /* SEEK_SET */) != 0) {
        CallError(CIEC8ParDB::kErrRead, 0, 100, "CIEC8ParDB: read file failed size %d with error: 0x%x",
                  static_cast<int>(size), static_cast<unsigned>(errno));
        Platform::fclose(file);
        return CIEC8ParDB::kErrRead;
    }
    TracePrintf("Allocating %u bytes for IEC8ParDB", static_cast<unsigned>(size));
    try {
        bytes.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        CallError(CIEC8ParDB::kErrAlloc, 0, 100, "CIEC8ParDB: Unable to allocate %u bytes", static_cast<unsigned>(size));
        Platform::fclose(file);
        return CIEC8ParDB::kErrAlloc;
    }
    const std::size_t got = size == 0 ? 0 : Platform::fread(bytes.data(), 1, bytes.size(), file);
    Platform::fclose(file);
    if (got != bytes.size()) {
        CallError(CIEC8ParDB::kErrRead, 0, 100, "CIEC8ParDB: read file failed size %d with error: 0x%x",
                  static_cast<int>(got), static_cast<unsigned>(errno));
        return CIEC8ParDB::kErrRead;
    }
    return 0;
}

}  // namespace

void CIEC8ParDB::RemoveRefused(const char* path, bool withFile) const
{
    if (m_refused != ERefused::Remove) return;
    // Either may be gone already; what matters is that neither stays.
    if (withFile) Platform::remove(path);
    Platform::remove(kDeviceCif);
}

int CIEC8ParDB::Open(const char* path, std::uint32_t expectedCompKey)
{
    m_loaded = false;
    if (path == nullptr) return -1;
    TracePrintf("Starting to initialize IEC8ParDB %s", path);
    std::vector<std::uint8_t> bytes;
    const int readError = ReadWholeFile(path, bytes);
    if (readError != 0) {
        // Without a file the configuration is rebuilt; a file that could
        // not be taken into memory says nothing about its contents.
        if (readError == kErrOpen) RemoveRefused(path, false);
        return -1;
    }
    TracePrintf("IEC8ParDB file successfully read");

    const SParDbDecodeResult r = DecodeIec8ParDb(bytes, m_image, [] {
        // A pause of 1 ms after each checksum step lets the other tasks run.
        General::CTaskDelay pause;
        pause.Delay(1);
    });
    switch (r.fault) {
    case EParDbFault::None:
        break;
    case EParDbFault::Truncated:
    case EParDbFault::Malformed:
        CallError(kErrMalformed, 0, 100, "CIEC8ParDB: ParDB-File %s refused: %s", path, r.detail.c_str());
        RemoveRefused(path, true);
        return -1;
    case EParDbFault::Magic:
        CallError(kErrMagic, 0, 100, "CIEC8ParDB: ParDB-File magic number(0x%x) does not match", r.magic);
        RemoveRefused(path, true);
        return -1;
    case EParDbFault::Checksum:
        CallError(kErrChecksum, 0, 100,
                  "CIEC8ParDB: Calculated ParDB-File checksum(0x%x) does not match ParDB-Header checksum(0x%x) "
                  "information",
                  r.computed, r.stored);
        RemoveRefused(path, true);
        return -1;
    case EParDbFault::Version:
        CallError(kErrVersion, 0, 100, "CIEC8ParDB: ParDB-File version(%s) does not match ParDB-Stack version(%s)",
                  r.version.c_str(), ParDbFormat::kVersion);
        // A file of another version is sound: it stays for a reader of its
        // version, and only the configuration is rebuilt.
        RemoveRefused(path, false);
        return -1;
    }
    TracePrintf("ParDB-File magic number(0x%x) matches!", r.magic);
    TracePrintf("ParDB-File checksum(0x%x) matches!", r.computed);
    TracePrintf("ParDB-File version(%s) matches!", r.version.c_str());
    TracePrintf("MaxDynamicAssociation set to %u", m_image.maxDynamicAssociation);
    TracePrintf("Edition set to %u", m_image.edition);
    TracePrintf("Cif CompKey set to %u", m_image.compKey);
    if (m_image.compKey != expectedCompKey) {
        CallError(kErrCompKey, 0, 100, "CIEC8ParDB: CompKey mismatches - expected cif (0x%x) got (0x%x) dcf",
                  m_image.compKey, expectedCompKey);
        m_image = SIec8ParDbImage{};
        if (m_refused == ERefused::Remove) TracePrintf("Delete CIX File %s cause CompKey mismatch", path);
        RemoveRefused(path, true);
        return -1;
    }
    // Header words of the section sizes: offset first from 20 on, except the
    // three sections at 52, 60 and 68 whose size comes first.
    static constexpr std::size_t kSizeAt[eSectionCount] = {24, 32, 40, 48, 52, 60, 68, 80, 88, 96,
                                                           104, 112, 120, 128, 136, 144, 152, 160, 176};
    for (int s = 0; s < eSectionCount; ++s) {
        const std::uint8_t* p = bytes.data() + kSizeAt[s];
        m_sectionSizes[s] = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    TracePrintf("MaxNumberOfReports set to %u", m_image.maxNumberOfReports);
    m_loaded = true;
    TracePrintf("IEC8ParDB successfully initialized!");
    return 0;
}

int CIEC8ParDB::WriteAll(const char* path, const SIec8ParDbImage& image)
{
    if (path == nullptr) return -1;
    TracePrintf("Starting to write IEC8ParDB %s", path);
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (EncodeIec8ParDb(image, bytes, error) != 0) {
        CallError(kErrWrite, 0, 100, "CIEC8ParDB: directory not written to %s: %s", path, error.c_str());
        return -1;
    }
    if (path[0] == '\0') {
        CallError(kErrCreate, 0, 100, "CIEC8ParDB: Unable to create file %s", "(no file name)");
        return -1;
    }
    Platform::FILE* file = Platform::fopen(path, "wb");
    if (file == nullptr) {
        CallError(kErrCreate, 0, 100, "CIEC8ParDB: Unable to create file %s", path);
        return -1;
    }
    const std::size_t put = Platform::fwrite(bytes.data(), 1, bytes.size(), file);
    const bool closed = Platform::fclose(file) == 0;
    if (put != bytes.size() || !closed) {
        CallError(kErrWrite, 0, 100, "CIEC8ParDB: fwrite failed with errno 0x%x", static_cast<unsigned>(errno));
        return -1;
    }
    TracePrintf("IEC8ParDB successfully written!");
    return 0;
}

}  // namespace MMS
