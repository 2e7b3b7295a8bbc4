#include "CDynFsKernel.h"

#include <cstdio>
#include <cstring>

#include "CKernel.h"
#include "Platform.h"

namespace Host {

namespace {

constexpr std::uint32_t kRegisterUserTask = 1;
constexpr std::uint32_t kRegisterFile = 2;
constexpr std::uint32_t kOpen = 1;
constexpr std::uint32_t kRead = 2;
constexpr std::uint32_t kClose = 5;
// A file read through the proxy is cut off here.
constexpr std::size_t kMaxFileSize = 1u << 20;

void Put32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
std::uint32_t Get32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

int Ticks(int ms) { return ms * Platform::sysClkRateGet() / 1000; }

// Text of a fixed field up to its first zero (the field may lack one).
std::string FieldText(const std::uint8_t* field, std::size_t width) {
  const char* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, width));
}

// Printable form of bytes read from a file.
std::string Shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return out;
}

}  // namespace

bool CDynFsKernel::SEndpoint::Create(const std::string& id, std::size_t bytes) {
  const std::string shm = "/dynfsIpcSharedMem" + id, workName = "/dynfsIpcWorkSem" + id,
                    replyName = "/dynfsIpcReplySem" + id, mutexName = "/dynfsIpcMutex" + id;
  if (mutexName.size() > 31 || shm.size() > 31) return false;
  void* address = nullptr;
  const Platform::SD_ID region = Platform::sdOpen(shm.c_str(), 0, Platform::OM_CREATE | Platform::OM_EXCL, bytes, 0,
                                                  Platform::SD_ATTR_RW, &address);
  if (region == 0 || address == nullptr) return false;
  const int mode = Platform::OM_CREATE | Platform::OM_EXCL;
  work = Platform::semOpen(workName.c_str(), Platform::SEM_TYPE_BINARY, Platform::SEM_EMPTY, Platform::SEM_Q_FIFO,
                           mode, nullptr);
  reply = Platform::semOpen(replyName.c_str(), Platform::SEM_TYPE_BINARY, Platform::SEM_EMPTY, Platform::SEM_Q_FIFO,
                            mode, nullptr);
  mutex = Platform::semOpen(mutexName.c_str(), Platform::SEM_TYPE_MUTEX, 0,
                            Platform::SEM_Q_PRIORITY | Platform::SEM_INVERSION_SAFE, mode, nullptr);
  if (work == 0 || reply == 0 || mutex == 0) return false;
  shared = static_cast<std::uint8_t*>(address);
  size = bytes;
  return true;
}

bool CDynFsKernel::Start(CKernel& kernel) {
  if (!m_Kernel.Create("Kernel", kKernelRecordSize)) {
    kernel.ConsolePrintf("host: the dynamic file system's kernel endpoint cannot be made\n");
    return false;
  }
  kernel.SpawnHostTask("tDynFsKern", [this] { Serve(); });
  return true;
}

void CDynFsKernel::Serve() {
  for (;;) {
    if (Platform::semTake(m_Kernel.work, Platform::WAIT_FOREVER) != Platform::OK) continue;
    std::uint8_t record[kKernelRecordSize];
    std::memcpy(record, m_Kernel.shared, sizeof record);
    HandleKernelRequest(record);
    std::memcpy(m_Kernel.shared, record, sizeof record);
    Platform::semGive(m_Kernel.reply);
  }
}

void CDynFsKernel::HandleKernelRequest(std::uint8_t* record) {
  const std::uint32_t type = Get32(record);
  std::int32_t status = 0;
  std::lock_guard<std::mutex> guard(m_Lock);
  if (type == kRegisterUserTask) {
    // Offset 20 the context id (8 bytes), 28 its buffer size, 32 its time-out.
    const std::string id = FieldText(record + 20, 8);
    const std::uint32_t bufferSize = Get32(record + 28);
    if (id.empty() || bufferSize == 0 || bufferSize > kMaxBufferSize ||
        (m_Context.shared == nullptr && !m_Context.Create(id, bufferSize + kFileOpSize)) ||
        (m_ContextId != id && !m_ContextId.empty())) {
      status = -1;  // one context only, with a sound size
    } else {
      m_ContextId = id;
      m_BufferSize = bufferSize;
      Put32(record + 16, static_cast<std::uint32_t>(m_NextUserTaskId++));
    }
  } else if (type == kRegisterFile) {
    // Offset 16 the proxy table row, 20 the file name (256 bytes).
    const std::uint32_t row = Get32(record + 16);
    std::string name = FieldText(record + 20, 256);
    if (m_ContextId.empty() || name.empty()) {
      status = -1;
    } else {
      bool known = false;
      for (SFile& f : m_Files) {
        if (f.name == name) {
          f.row = row;
          known = true;
        }
      }
      if (!known) m_Files.push_back(SFile{row, std::move(name)});
    }
  } else {
    status = -1;
  }
  Put32(record + 8, static_cast<std::uint32_t>(status));
}

std::vector<CDynFsKernel::SFile> CDynFsKernel::Files() {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_Files;
}

CDynFsKernel::SResult CDynFsKernel::Transact(std::uint32_t row, std::uint32_t operation, std::int32_t handle,
                                             std::uint32_t word20, std::uint32_t word24, std::string* data) {
  SResult out;
  std::lock_guard<std::mutex> client(m_ClientLock);
  SEndpoint& ep = m_Context;
  if (ep.shared == nullptr) return out;
  constexpr int kTimeoutMs = 5000;
  if (Platform::semTake(ep.mutex, Ticks(kTimeoutMs)) != Platform::OK) return out;
  // The late reply of a request that timed out is taken first, so that it
  // is never read as this request's.
  if (ep.timedOut && Platform::semTake(ep.reply, Platform::NO_WAIT) == Platform::OK) ep.timedOut = false;
  std::uint8_t record[kFileOpSize] = {};
  Put32(record + 0, row);
  Put32(record + 4, operation);
  Put32(record + 8, static_cast<std::uint32_t>(handle));
  Put32(record + 20, word20);
  Put32(record + 24, word24);
  std::memcpy(ep.shared, record, sizeof record);
  bool answered = false;
  if (Platform::semGive(ep.work) == Platform::OK) {
    answered = Platform::semTake(ep.reply, Ticks(kTimeoutMs)) == Platform::OK;
    ep.timedOut = !answered;
  }
  if (answered) {
    std::memcpy(record, ep.shared, sizeof record);
    out.answered = true;
    out.handle = static_cast<std::int32_t>(Get32(record + 8));
    out.result = static_cast<std::int32_t>(Get32(record + 12));
    out.errorNumber = static_cast<std::int32_t>(Get32(record + 16));
    if (data != nullptr && operation == kRead && out.result > 0) {
      const std::size_t n = static_cast<std::size_t>(out.result);
      if (n <= word24 && n <= ep.size - kFileOpSize) data->append(reinterpret_cast<const char*>(ep.shared + kFileOpSize), n);
      else out.result = -1;  // more than asked for: refused
    }
  }
  Platform::semGive(ep.mutex);
  return out;
}

CDynFsKernel::SResult CDynFsKernel::OpenRow(std::uint32_t row) {
  SResult opened = Transact(row, kOpen, 0, 0, 0, nullptr);
  if (opened.answered && opened.result == 0) Transact(row, kClose, opened.handle, 0, 0, nullptr);
  return opened;
}

bool CDynFsKernel::ReadFile(const std::string& name, std::string& content, std::string& why) {
  content.clear();
  std::uint32_t row = 0;
  bool found = false;
  std::uint32_t chunk = 0;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    for (const SFile& f : m_Files) {
      if (f.name == name) {
        row = f.row;
        found = true;
      }
    }
    chunk = m_BufferSize;
  }
  if (!found) {
    why = "not a proxied file";
    return false;
  }
  const SResult opened = Transact(row, kOpen, 0, 0, 0, nullptr);
  if (!opened.answered || opened.result != 0) {
    why = opened.answered ? "open failed, errno " + std::to_string(opened.errorNumber) : "no answer to open";
    return false;
  }
  bool ok = true;
  for (;;) {
    const SResult read = Transact(row, kRead, opened.handle, static_cast<std::uint32_t>(kFileOpSize), chunk, &content);
    if (!read.answered || read.result < 0) {
      why = read.answered ? "read failed, errno " + std::to_string(read.errorNumber) : "no answer to read";
      ok = false;
      break;
    }
    if (read.result == 0 || content.size() >= kMaxFileSize) break;
  }
  Transact(row, kClose, opened.handle, 0, 0, nullptr);
  return ok;
}

void CDynFsKernel::Command(CKernel& kernel, const std::string& arguments) {
  if (arguments.empty()) {
    const std::vector<SFile> files = Files();
    if (files.empty()) kernel.ConsolePrintf("host: dynfs: no proxied files\n");
    for (const SFile& f : files) kernel.ConsolePrintf("host: dynfs: row %u %s\n", f.row, f.name.c_str());
    return;
  }
  if (arguments.rfind("row ", 0) == 0) {
    char* end = nullptr;
    const unsigned long row = std::strtoul(arguments.c_str() + 4, &end, 10);
    if (end == nullptr || *end != '\0' || row > 0xFFFFFFFFul) {
      kernel.ConsolePrintf("host: dynfs: 'row' needs a number\n");
      return;
    }
    const SResult r = OpenRow(static_cast<std::uint32_t>(row));
    if (!r.answered) kernel.ConsolePrintf("host: dynfs: row %lu: no answer\n", row);
    else kernel.ConsolePrintf("host: dynfs: row %lu: open result %d errno %d\n", row, r.result, r.errorNumber);
    return;
  }
  std::string content, why;
  if (!ReadFile(arguments, content, why)) {
    kernel.ConsolePrintf("host: dynfs: %s: %s\n", arguments.c_str(), why.c_str());
    return;
  }
  // A proxied text ends with its terminating zero.
  while (!content.empty() && content.back() == '\0') content.pop_back();
  kernel.ConsolePrintf("host: dynfs: %s: %s\n", arguments.c_str(), Shown(content).c_str());
}

}  // namespace Host
