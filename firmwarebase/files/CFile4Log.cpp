#include "CFile4Log.h"

#include "CFileManager.h"
#include "CLogFileFormat.h"
#include "CLogOs.h"

namespace FirmwareBase::ApplicationFramework::Log {

CFile4Log::CFile4Log(const SFileNameRecord& name) : m_Name(name) {
  if (CFileManager::GetInstance().Open(&m_File, name) != kStatusOk || m_File == nullptr ||
      m_File->Open() != kStatusOk) {
    Os::ReportError(2718, 0, 100, nullptr);
    if (m_File != nullptr) CFileManager::GetInstance().Close(m_File);
    m_File = nullptr;
    return;
  }
  m_File->SetOpen(true);
}

CFile4Log::~CFile4Log() {
  if (m_File != nullptr) CFileManager::GetInstance().Close(m_File);
}

TStatus CFile4Log::Read(uint32_t offset, void* buffer, uint32_t length, uint32_t* done) {
  if (m_File == nullptr || done == nullptr) return kStatusFileFailed;
  *done = 0;
  if (m_Position != static_cast<int64_t>(offset)) {
    TStatus s = m_File->Seek(offset, 0);
    if (s != kStatusOk) {
      m_Position = -1;
      return s;
    }
  }
  TStatus s = m_File->Read(buffer, length, done);
  m_Position = s == kStatusOk ? static_cast<int64_t>(offset) + *done : -1;
  return s;
}

TStatus CFile4Log::Write(uint32_t offset, const void* buffer, uint32_t length, uint32_t* done) {
  if (m_File == nullptr) return kStatusNoFile;
  m_Position = -1;
  if (offset > m_File->GetMaxSize() || length > m_File->GetMaxSize()) {
    Os::ReportError(4769, 0, 100, "Wrong parameters for CFile4Log::Write(%u,%p,%u,%p);%s", offset,
                    buffer, length, static_cast<void*>(done), m_File->GetName().c_str());
    return kStatusFileFailed;
  }
  uint32_t written = 0;
  TStatus s = m_File->Seek(offset, 0);
  if (s == kStatusOk) s = m_File->Write(buffer, length, &written);
  if (done != nullptr) *done = written;
  return s;
}

TStatus CFile4Log::Flush() { return m_File != nullptr ? m_File->Flush() : kStatusOk; }

uint32_t CFile4Log::Size() { return m_File != nullptr ? m_File->Size() : 0; }

TStatus CFile4Log::WriteResetHeader() {
  uint8_t header[kFirstEntry];
  CLogFileFormat::EncodeHeader(header, CLogFileFormat::ResetControl());
  uint32_t done = 0;
  TStatus s = m_File->Seek(0, 0);
  if (s == kStatusOk) s = m_File->Write(header, sizeof header, &done);
  return s == kStatusOk && done != sizeof header ? kStatusFileFailed : s;
}

TStatus CFile4Log::Reset(bool recreate) {
  if (m_File == nullptr) return kStatusNoFile;
  m_Position = -1;
  TStatus s = kStatusOk;
  if (!m_File->IsInPlace()) {
    std::string name = m_File->GetName();
    CFileManager::GetInstance().Close(m_File);
    m_File = nullptr;
    Os::FileRemove(name.c_str());
    if (recreate) {
      s = OpenFile();
      // A recreated file is at once a valid, empty log.
      if (s == kStatusOk) s = WriteResetHeader();
    }
  } else {
    s = WriteResetHeader();
    m_File->Seek(kFirstEntry, 0);
  }
  m_EndMark = m_Oldest = m_Next = kFirstEntry;
  return s;
}

TStatus CFile4Log::OpenFile() {
  if (m_File == nullptr) {
    if (CFileManager::GetInstance().Open(&m_File, m_Name) != kStatusOk || m_File == nullptr) {
      m_File = nullptr;
      return kStatusNoFile;
    }
  }
  if (m_File->IsOpen()) return kStatusOk;
  TStatus s = m_File->Open();
  if (s == kStatusOk) m_File->SetOpen(true);
  return s;
}

TStatus CFile4Log::CloseFile() {
  if (m_File == nullptr) return kStatusOk;
  m_Position = -1;
  m_File->SetOpen(false);
  return m_File->Close();
}

TStatus CFile4Log::ReleaseFile() {
  if (m_File == nullptr) return kStatusOk;
  m_Position = -1;
  TStatus s = CFileManager::GetInstance().Close(m_File);
  m_File = nullptr;
  return s;
}

TStatus CFile4Log::Snapshot(std::vector<uint8_t>& out) {
  out.clear();
  if (m_File == nullptr) return kStatusNoFile;
  auto readRange = [this, &out](uint32_t from, uint32_t to) -> TStatus {
    if (to <= from) return kStatusOk;
    size_t at = out.size();
    out.resize(at + (to - from));
    uint32_t done = 0;
    TStatus s = Read(from, out.data() + at, to - from, &done);
    if (s != kStatusOk) return s;
    if (done != to - from) return kStatusFileFailed;
    return kStatusOk;
  };
  if (m_Oldest == m_Next) return kStatusOk;
  if (m_Oldest < m_Next) return readRange(m_Oldest, m_Next);
  if (m_EndMark < m_Oldest) {
    Os::ReportError(2719, 0, 100, nullptr);
    return kStatusNoFile;
  }
  TStatus s = readRange(m_Oldest, m_EndMark);
  if (s == kStatusOk) s = readRange(kFirstEntry, m_Next);
  return s;
}

}  // namespace FirmwareBase::ApplicationFramework::Log
