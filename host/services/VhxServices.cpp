#include "VhxServices.h"

#include <cstring>

#include "Platform.h"

namespace Simulation::VHX {

// ---- options -------------------------------------------------------------------

int CModuleOptionValues::InitOptionValues(const char* optionString) {
  m_Options.clear();
  if (optionString == nullptr) return 0;
  std::string text(optionString, strnlen(optionString, 1023));
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of("; \t\r\n", pos);
    const std::string item = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    if (eq == 0) continue;
    if (eq == std::string::npos) m_Options.emplace_back(item, "");
    else m_Options.emplace_back(item.substr(0, eq), item.substr(eq + 1));
  }
  return static_cast<int>(m_Options.size());
}

const char* CModuleOptionValues::GetOptionValue(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& [key, value] : m_Options) {
    if (key == name) return value.c_str();
  }
  return nullptr;
}

bool CModuleOptionValues::GetOptionValue(const char* name, char* value, std::size_t size) const {
  const char* found = GetOptionValue(name);
  if (found == nullptr || value == nullptr || size == 0) return false;
  std::snprintf(value, size, "%s", found);
  return true;
}

CModuleOptionValues& ModuleOptions() {
  static CModuleOptionValues* options = new CModuleOptionValues;  // lives for the process
  return *options;
}

// ---- services ------------------------------------------------------------------

namespace {
CServiceManager& ManagerOnly() {
  static CServiceManager* manager = new CServiceManager;  // lives for the process
  return *manager;
}
}  // namespace

CServiceBase::CServiceBase(int type, const char* location, const char* name)
    : m_Type(type), m_Location(location != nullptr ? location : ""), m_Name(name != nullptr ? name : "") {
  ManagerOnly().Add(this);
}

CServiceBase::~CServiceBase() { ManagerOnly().Remove(this); }

CServiceManager& CServiceManager::GetInstance() {
  static CConsoleService* console = new CConsoleService("HOST", "Console");  // offered by the host
  (void)console;
  return ManagerOnly();
}

int CServiceManager::GetServiceCount() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return static_cast<int>(m_Services.size());
}

CServiceBase* CServiceManager::GetService(int index) const {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (index < 0 || static_cast<std::size_t>(index) >= m_Services.size()) return nullptr;
  return m_Services[static_cast<std::size_t>(index)];
}

CServiceBase* CServiceManager::FindService(int type, const char* name) const {
  std::lock_guard<std::mutex> guard(m_Lock);
  for (CServiceBase* s : m_Services) {
    if (s->GetType() == type && name != nullptr && std::strcmp(s->GetName(), name) == 0) return s;
  }
  return nullptr;
}

void CServiceManager::Add(CServiceBase* service) {
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Services.push_back(service);
}

void CServiceManager::Remove(CServiceBase* service) {
  std::lock_guard<std::mutex> guard(m_Lock);
  for (auto it = m_Services.begin(); it != m_Services.end(); ++it) {
    if (*it == service) {
      m_Services.erase(it);
      return;
    }
  }
}

namespace {
bool NameListed(const char* list, const char* name) {
  if (list == nullptr) return false;
  std::string items(list);
  std::size_t pos = 0;
  while (pos <= items.size()) {
    std::size_t end = items.find(',', pos);
    if (end == std::string::npos) end = items.size();
    const std::string item = items.substr(pos, end - pos);
    if (item == "*" || item == name) return true;
    pos = end + 1;
  }
  return false;
}

std::string SafeFileName(const char* name) {
  std::string out;
  for (const char* p = name; *p != '\0'; ++p) {
    const char c = *p;
    out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') ? c : '_';
  }
  return out.empty() ? std::string("trace") : out;
}
// The head line of an error record with response 1 is the module's request
// to be rebooted. The host keeps the module running: a restart would run the
// same configuration into the same failure, again and again.
void NoteRebootRequest(const std::string& service, const std::string& line) {
  if (service != "CallError" || line.find("Response[1]") == std::string::npos) return;
  const std::size_t at = line.find("ErrID[");
  const std::string id = at == std::string::npos ? std::string("?") : line.substr(at + 6, line.find(']', at) - at - 6);
  const std::string notice = "host: the module asks for a reboot (error " + id +
                             "); daru-host keeps it running without a restart, so a failing configuration "
                             "cannot loop; stop it, change the configuration and start again\n";
  Platform::write(Platform::STD_OUT, notice.data(), notice.size());
}
}  // namespace

CTextTraceService::CTextTraceService(const char* location, const char* name, IServiceObserver* observer)
    : CServiceBase(kTextTrace, location, name), m_Observer(observer) {
  m_ToStdout = NameListed(ModuleOptions().GetOptionValue("TRACESTDOUT"), GetName());
  if (m_Observer != nullptr) m_Observer->OnServiceCreated(this);
}

CTextTraceService::~CTextTraceService() {
  if (m_Observer != nullptr) m_Observer->OnServiceRemoved(this);
  if (m_Fd >= 0) Platform::close(m_Fd);
}

int CTextTraceService::WriteLine(const char* line) {
  if (line == nullptr) return -1;
  std::string text(line);
  if (text.empty() || text.back() != '\n') text += '\n';
  std::lock_guard<std::mutex> guard(m_Lock);
  if (m_ToStdout) Platform::write(Platform::STD_OUT, text.data(), text.size());
  NoteRebootRequest(GetName(), text);
  if (m_Fd < 0) {
    // The name may come from anywhere: only its plain characters make the file name.
    const std::string path = "/hosttrace/" + SafeFileName(GetName()) + ".txt";
    m_Fd = Platform::open(path.c_str(), Platform::O_WRONLY | Platform::O_CREAT | Platform::O_APPEND, 0644);
    if (m_Fd < 0) return -1;
  }
  return Platform::write(m_Fd, text.data(), text.size()) == static_cast<long>(text.size()) ? 0 : -1;
}

CConsoleService::CConsoleService(const char* location, const char* name) : CServiceBase(kConsole, location, name) {}

int CConsoleService::GetCommand(char* buffer, std::size_t size, int timeoutMs) {
  if (buffer == nullptr || size == 0) return -1;
  std::lock_guard<std::mutex> guard(m_Lock);
  for (;;) {
    const std::size_t nl = m_Pending.find('\n');
    if (nl != std::string::npos) {
      std::string line = m_Pending.substr(0, nl);
      m_Pending.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::snprintf(buffer, size, "%s", line.c_str());
      return static_cast<int>(std::min(line.size(), size - 1));
    }
    Platform::fd_set readSet;
    Platform::FdZero(&readSet);
    Platform::FdSet(Platform::STD_IN, &readSet);
    Platform::timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int n = Platform::select(1, &readSet, nullptr, nullptr, timeoutMs < 0 ? nullptr : &tv);
    if (n < 0) return -1;
    if (n == 0) return 0;
    char chunk[256];
    const long got = Platform::read(Platform::STD_IN, chunk, sizeof chunk);
    if (got <= 0) return -1;
    m_Pending.append(chunk, static_cast<std::size_t>(got));
  }
}

int CConsoleService::WriteOutput(const char* text) {
  if (text == nullptr) return -1;
  const std::size_t n = std::strlen(text);
  return Platform::write(Platform::STD_OUT, text, n) == static_cast<long>(n) ? 0 : -1;
}

// ---- last error ------------------------------------------------------------------

namespace VhxError {
namespace {
std::mutex g_Lock;
int g_Code = 0;
char g_Text[256] = {};
}  // namespace
void SetLastVhxError(int code, const char* text) {
  std::lock_guard<std::mutex> guard(g_Lock);
  g_Code = code;
  std::snprintf(g_Text, sizeof g_Text, "%s", text != nullptr ? text : "");
}
int GetLastVhxError() {
  std::lock_guard<std::mutex> guard(g_Lock);
  return g_Code;
}
const char* GetLastVhxErrorText() { return g_Text; }
}  // namespace VhxError

}  // namespace Simulation::VHX
