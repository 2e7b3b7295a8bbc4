#include "CLogStore.h"

#include <cstring>

#include "CDTT_Access.h"
#include "CDTT_ValueContainer.h"
#include "CStringIdConverter.h"
#include "DttRecords.h"

namespace FirmwareBase::ApplicationFramework::Log {

namespace {
constexpr uint32_t kFirst = CLogFileFormat::kFirstEntry;
constexpr uint32_t kHeader = CLogFileFormat::kEntryHeaderSize;

SEntryHeader ResetHeader() { return SEntryHeader{}; }
}  // namespace

CLogStore::CLogStore(const SLogFileRecord& record)
    : m_Flags(record.flags),
      m_Capacity(record.file.maxSize),
      m_FileName(record.file.name) {
  if (record.file.name.size() > kMaxNameLength) {
    Os::ReportError(2704, 0, 100, nullptr);
    return;
  }
  m_File = std::make_unique<CFile4Log>(record.file);
  if (!m_File->HasFile()) {
    m_File.reset();
    return;
  }
  Initialize();
}

CLogStore::~CLogStore() = default;

uint32_t CLogStore::Wrap(uint32_t position) const { return position > m_Capacity ? kFirst : position; }

bool CLogStore::ReadHeader(uint32_t position, SEntryHeader& header) {
  uint8_t bytes[kHeader];
  uint32_t done = 0;
  if (m_File->Read(position, bytes, kHeader, &done) != kStatusOk || done != kHeader) return false;
  header = CLogFileFormat::DecodeEntryHeader(bytes, position);
  return header.size >= kHeader && header.size <= CLogEntry::kMaxStoredSize;
}

bool CLogStore::WriteControl(const SLogControl& control) {
  uint8_t bytes[CLogFileFormat::kControlLength];
  CLogFileFormat::EncodeControl(bytes, control);
  uint32_t done = 0;
  return m_File->Write(2, bytes, sizeof bytes, &done) == kStatusOk && done == sizeof bytes;
}

void CLogStore::EmptyPositions() {
  m_Oldest = ResetHeader();
  m_Newest = ResetHeader();
  m_File->m_Oldest = m_File->m_Next = kFirst;
  if (m_Index) m_Index->Clear();
}

void CLogStore::ResetState(bool recreate) {
  m_Oldest = ResetHeader();
  m_Newest = ResetHeader();
  m_LastEntryId = 0;
  if (m_File) m_File->Reset(recreate);
  if (m_Index) m_Index->Clear();
}

void CLogStore::Reset(bool reinitialise, bool recreate) {
  if (!reinitialise) {
    ResetState(recreate);
    return;
  }
  Os::CScopedLock guard(m_Mutex);
  ResetState(recreate);
  Initialize();
}

uint32_t CLogStore::Initialize() {
  if (!m_File || !m_File->HasFile()) return 0;
  const char* name = m_FileName.c_str();

  // 1. Version word.
  uint8_t version[2] = {0, 0};
  uint32_t done = 0;
  bool bad = false;
  m_File->Read(0, version, 2, &done);
  if (done != 2 || CLogFileFormat::Get16(version) != CLogFileFormat::kVersion) {
    bad = true;
    if (done == 2) {
      Os::ReportError(2701, 0, 100, "Log %s has an unknown format version %u; the log is emptied",
                      name, CLogFileFormat::Get16(version));
      ResetState(true);
    }
    CLogFileFormat::Put16(version, CLogFileFormat::kVersion);
    uint32_t written = 0;
    m_File->Write(0, version, 2, &written);
    if (written < 2) {
      Os::ReportError(2695, 0, 100, "Log Initialize failed. Verion could not be written to file");
    }
  }

  // 2. Control record.
  uint8_t raw[CLogFileFormat::kControlLength];
  done = 0;
  m_File->Read(2, raw, sizeof raw, &done);
  if (done < sizeof raw || bad) {
    WriteControl(CLogFileFormat::ResetControl());
    m_Oldest = ResetHeader();
    m_Newest = ResetHeader();
    m_File->m_Oldest = m_File->m_Next = m_File->m_EndMark = kFirst;
    m_LastEntryId = 0;
    return 0;
  }

  // 3. An interrupted write, or a record that cannot describe this store.
  SLogControl c = CLogFileFormat::DecodeControl(raw);
  if (c.endMark == 0 || c.next != c.commit) {
    Os::ReportError(2702, 0, 100, "Log %s: the last write was interrupted; the log is emptied", name);
    ResetState(true);
    return 0;
  }
  if (c.length != CLogFileFormat::kControlLength || c.next < kFirst || c.next > m_Capacity ||
      c.oldest < kFirst || c.oldest > m_Capacity || c.endMark < kFirst ||
      c.endMark > m_Capacity + CLogEntry::kMaxStoredSize || (c.newestId != 0 && c.oldest == c.next) ||
      (c.newestId == 0 && c.oldest != c.next)) {
    Os::ReportError(2701, 0, 100, "Log %s has an inconsistent control record; the log is emptied", name);
    ResetState(true);
    return 0;
  }

  // 4. Oldest entry.
  m_Oldest = ResetHeader();
  m_Oldest.position = c.oldest;
  if (c.newestId != 0 && !ReadHeader(c.oldest, m_Oldest)) {
    Os::ReportError(2699, 0, 100, nullptr);
    ResetState(true);
    return 0;
  }

  // 5. Newest entry: position and id from the record, the rest from the scan.
  m_Newest = ResetHeader();
  m_Newest.position = c.next;
  m_Newest.entryId = c.newestId;

  // 6. Scan for the newest entry.
  if (c.newestId != 0) {
    uint32_t scanEnd = c.next;
    if (c.next == kFirst) {
      // The newest entry is the last one before the wrap: the area ends at the end mark.
      uint32_t size = m_File->Size();
      scanEnd = c.endMark <= size ? c.endMark : size;
    }
    uint32_t position = c.oldest > scanEnd ? kFirst : c.oldest;
    bool found = false;
    while (position < scanEnd) {
      uint8_t bytes[CLogEntry::kMaxStoredSize];
      done = 0;
      TStatus s = m_File->Read(position, bytes, 12, &done);
      uint16_t size = CLogFileFormat::Get16(bytes);
      if (s != kStatusOk || done != 12 || size < kHeader || size > CLogEntry::kMaxStoredSize) {
        Os::ReportError(3987, 0, 100,
                        "Log Initialize failed. Couldn't read the log entry size during startup");
        ResetState(true);
        return 0;
      }
      done = 0;
      m_File->Read(position + 12, bytes + 12, size - 12u, &done);
      if (done != size - 12u) {
        Os::ReportError(3988, 0, 100,
                        "Log Initialize failed. Couldn't read the log entry ID during startup");
        ResetState(true);
        return 0;
      }
      SEntryHeader h = CLogFileFormat::DecodeEntryHeader(bytes, position);
      if (h.entryId == c.newestId) {
        m_Newest.size = h.size;
        m_Newest.type = h.type;
        m_Newest.time = h.time;
        found = true;
        break;
      }
      position += size;
    }
    if (!found) {
      Os::ReportError(2701, 0, 100, "Log %s: the newest entry %u is missing; the log is emptied", name,
                      c.newestId);
      ResetState(true);
      return 0;
    }
  }

  // 7. Positions to the file.
  m_File->m_EndMark = c.endMark;
  m_File->m_Oldest = c.oldest;
  m_File->m_Next = c.next;

  // 8. After the restart id the ids begin again at 1.
  m_LastEntryId = m_Newest.entryId == kRestartId ? 0 : m_Newest.entryId;
  return m_LastEntryId;
}

bool CLogStore::NeedsRoom(uint32_t size) const {
  uint32_t o = m_Oldest.position;
  uint32_t n = m_Newest.position;
  if (o == n) return false;
  uint32_t e = n + size;
  if (e > m_Capacity) return o >= n || o == kFirst;
  return o >= n && e >= o;
}

bool CLogStore::DropOldest() {
  uint32_t position = Wrap(m_Oldest.position + m_Oldest.size);
  m_File->m_Oldest = position;
  if (position == m_Newest.position) {
    EmptyPositions();
    return true;
  }
  SEntryHeader h;
  if (!ReadHeader(position, h)) return false;
  m_Oldest = h;
  return true;
}

bool CLogStore::MakeRoom(uint32_t size) {
  if ((m_Flags & kFlagOverwrite) == 0) return !NeedsRoom(size);
  uint32_t dropped = 0;
  while (NeedsRoom(size)) {
    if (!DropOldest()) return false;
    if (m_Oldest.size == 0) {
      dropped = 0;  // emptied: the index was cleared with the positions
      break;
    }
    ++dropped;
  }
  if (dropped > 0 && m_Index) m_Index->Drop(dropped);
  return true;
}

bool CLogStore::Put(const CLogEntry& entry) {
  Os::CScopedLock guard(m_Mutex);
  if (!HasFile()) return false;
  uint32_t size = entry.GetSize();
  if (size > CLogEntry::kMaxStoredSize) {
    Os::ReportError(2700, 0, 100, "Log Put failed. LogEntry size to big");
    return false;
  }
  if (size < kHeader) return false;
  if (entry.GetEntryId() == kRestartId) {
    ResetState(true);
    Initialize();
  }

  uint32_t o0 = m_Oldest.position;
  uint32_t n0 = m_Newest.position;
  if (!MakeRoom(size)) return false;

  uint32_t next = m_Newest.position;
  uint32_t endMark;
  if (o0 == kFirst && m_Oldest.position == kFirst) {
    endMark = next + size;
  } else if (m_Oldest.position < o0) {
    endMark = next + size;
  } else {
    endMark = n0 < o0 ? m_File->m_EndMark : next + size;
  }

  if (!WriteControl({CLogFileFormat::kControlLength, next + size, m_Oldest.position, 0, endMark, 0})) {
    return false;
  }

  uint8_t bytes[CLogEntry::kMaxStoredSize];
  CLogFileFormat::EncodeEntryHeader(bytes, static_cast<uint16_t>(size), entry.GetType(),
                                    entry.GetTimeStamp(), entry.GetEntryId());
  std::memcpy(bytes + kHeader, entry.GetBody(), size - kHeader);
  uint32_t done = 0;
  if (m_File->Write(next, bytes, size, &done) != kStatusOk || done != size) {
    Os::ReportError(2700, 0, 100, "Log Put failed. Entry could not be written to %s", m_FileName.c_str());
    return false;
  }
  uint32_t newNext = Wrap(next + done);
  m_File->m_EndMark = endMark;

  SEntryHeader written;
  written.size = static_cast<uint16_t>(size);
  written.type = entry.GetType();
  written.time = entry.GetTimeStamp();
  written.entryId = entry.GetEntryId();
  written.position = next;

  if (m_Index) {
    SIndexRecord record;
    record.entryId = written.entryId;
    record.time = written.time;
    if (entry.GetType() == 0) {
      FirmwareBase::PeekDttContainerFlags(entry.GetBody(), size - kHeader, &record.reason, &record.auxByte2);
    }
    if (m_Index->Add(record) && m_Oldest.size != 0) {
      // The index holds as many entries as the file: drop the file's oldest too.
      uint32_t position = Wrap(m_Oldest.position + m_Oldest.size);
      m_File->m_Oldest = position;
      if (position == next) {
        // Only the entry just written is left.
        m_Oldest = ResetHeader();
        m_Index->Clear();
        m_Index->Add(record);
      } else if (!ReadHeader(position, m_Oldest)) {
        ResetState(true);
        Initialize();
        return false;
      }
    }
  }

  if (m_Oldest.size == 0) {
    m_Oldest = written;
    m_File->m_Oldest = next;
  }
  m_Newest = written;
  m_Newest.position = newNext;
  m_File->m_Next = newNext;
  // After the restart id the ids begin again at 1.
  m_LastEntryId = entry.GetEntryId() == kRestartId ? 0 : entry.GetEntryId();

  return WriteControl({CLogFileFormat::kControlLength, newNext, m_Oldest.position, newNext, endMark,
                       written.entryId});
}

bool CLogStore::PutNew(CLogEntry& entry) {
  Os::CScopedLock guard(m_Mutex);
  entry.SetEntryId(++m_LastEntryId);
  return Put(entry);
}

bool CLogStore::PutSince(CLogEntry& entry) {
  Os::CScopedLock guard(m_Mutex);
  if (m_WindowStart != 0 && entry.GetTimeStamp() < m_WindowStart) return false;
  return PutNew(entry);
}

bool CLogStore::GetNext(CLogEntry& entry, uint32_t& cursor) {
  Os::CScopedLock guard(m_Mutex);
  entry.SetSize(0);
  if (!HasFile() || m_Oldest.position == m_Newest.position) return false;
  if (cursor == 0) cursor = m_Oldest.position;
  SEntryHeader h;
  if (!ReadHeader(cursor, h)) return false;
  uint8_t* data = entry.Data();
  uint32_t done = 0;
  if (h.size > kHeader &&
      (m_File->Read(cursor + kHeader, data + kHeader, h.size - kHeader, &done) != kStatusOk ||
       done != h.size - kHeader)) {
    return false;
  }
  entry.SetSize(h.size);
  entry.SetType(h.type);
  entry.SetTimeStamp(h.time);
  entry.SetEntryId(h.entryId);
  cursor = Wrap(cursor + h.size);
  return cursor != m_Newest.position;
}

bool CLogStore::IsEmpty() {
  Os::CScopedLock guard(m_Mutex);
  return m_Oldest.position == m_Newest.position;
}

void CLogStore::SetFaultWindow(uint32_t faultNumber, uint64_t windowStart, uint64_t windowEnd) {
  Os::CScopedLock guard(m_Mutex);
  m_FaultNumber = faultNumber;
  m_WindowStart = windowStart;
  m_WindowEnd = windowEnd;
}

namespace {

// The time stamp of the value's element of that name (a Timestamp or
// EntryTime); false when the element is not there or is of another type.
bool ElementTime(const FirmwareBase::IDTT_Container& container, const char* name, uint64_t& time) {
  auto* ids = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance();
  if (ids == nullptr || !ids->IsKnownString(name)) return false;  // no element carries an unknown name
  FirmwareBase::CDTT_Access cursor;
  if (cursor.Init(container) != 0) return false;
  if (cursor.GotoPath(FirmwareBase::DTTPath(static_cast<uint32_t>(ids->GetSclStringId(name)))) <= 0) return false;
  const uint32_t type = cursor.GetType();
  if (type != FirmwareBase::DTT_TIMESTAMP && type != FirmwareBase::DTT_ENTRY_TIME) return false;
  return cursor.GetTimeStamp(time) == 0;
}

bool IsStructured(uint32_t type) {
  return type == FirmwareBase::DTT_SDO || type == FirmwareBase::DTT_STRUCT || type == FirmwareBase::DTT_FC_PART ||
         type == FirmwareBase::DTT_ARRAY;
}

}  // namespace

bool CLogStore::IsInFaultWindow(const CLogEntry& entry, bool& accept) {
  accept = false;
  if (entry.GetType() != 0) return false;
  int position = 0;
  std::unique_ptr<FirmwareBase::IDTT_Container> container(
      FirmwareBase::CreateDttContainerFromBuffer(entry.GetBody(), entry.GetBodySize(), &position));
  if (container == nullptr) return false;
  // The time of the value's element "tInternal", else of its element "t",
  // else the entry's own time. A single value has no elements: its entry's
  // time counts.
  uint64_t time = entry.GetTimeStamp();
  uint32_t type = 0;
  container->GetType(type);
  if (IsStructured(type)) {
    FirmwareBase::CDTT_Access cursor;
    if (cursor.Init(*container) != 0) return false;
    if (!ElementTime(*container, "tInternal", time)) ElementTime(*container, "t", time);
  }
  Os::CScopedLock guard(m_Mutex);
  if (time < m_WindowStart) return true;
  if (time <= m_WindowEnd) {
    accept = true;
    return true;
  }
  return false;
}

void CLogStore::AttachIndex(std::unique_ptr<CLogEntryIndex> index) {
  Os::CScopedLock guard(m_Mutex);
  m_Index = std::move(index);
}

TStatus CLogStore::Snapshot(std::vector<uint8_t>& out) {
  Os::CScopedLock guard(m_Mutex);
  if (!m_File) return kStatusNoFile;
  return m_File->Snapshot(out);
}

TStatus CLogStore::OpenFile() {
  Os::CScopedLock guard(m_Mutex);
  return m_File ? m_File->OpenFile() : kStatusNoFile;
}

TStatus CLogStore::CloseFile() {
  Os::CScopedLock guard(m_Mutex);
  return m_File ? m_File->CloseFile() : kStatusNoFile;
}

TStatus CLogStore::ReleaseFile() {
  Os::CScopedLock guard(m_Mutex);
  return m_File ? m_File->ReleaseFile() : kStatusNoFile;
}

SEntryHeader CLogStore::GetOldest() {
  Os::CScopedLock guard(m_Mutex);
  return m_Oldest;
}

SEntryHeader CLogStore::GetNewest() {
  Os::CScopedLock guard(m_Mutex);
  return m_Newest;
}

uint32_t CLogStore::GetLastEntryId() {
  Os::CScopedLock guard(m_Mutex);
  return m_LastEntryId;
}

}  // namespace FirmwareBase::ApplicationFramework::Log
