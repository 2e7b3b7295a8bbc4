// The simulation host's service library as the module sees it: the option
// values, the service manager with its text-trace and console services, and
// the host's last-error record. Built on the platform calls, so it works in
// daru-host and in-process alike.
//
// Option string: "KEY=VALUE" items separated by ';' or white space, at most
// 1023 characters ("DEBUGFILE=1;TRACESTDOUT=CallError,LogFileTrace").
// A text-trace service appends its lines to "/hosttrace/<name>.txt" below the
// run directory; with its name (or "*") in the option TRACESTDOUT it also
// writes them to standard output. The console service reads command lines
// from descriptor 0 and writes to descriptor 1.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace Simulation::VHX {

class CServiceBase;

class IServiceObserver {
 public:
  virtual ~IServiceObserver() = default;
  // Called after the service was created or before it goes away.
  virtual void OnServiceCreated(CServiceBase* service) = 0;
  virtual void OnServiceRemoved(CServiceBase* service) = 0;
};

class CModuleOptionValues {
 public:
  // Parses the option string; answers the number of options found.
  int InitOptionValues(const char* optionString);
  // Copies the value of the option into value (empty text when the option has
  // none); false when the option is missing or value is null.
  bool GetOptionValue(const char* name, char* value, std::size_t size) const;
  // The value, or null when missing.
  const char* GetOptionValue(const char* name) const;
  std::size_t GetOptionCount() const { return m_Options.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> m_Options;
};

// The process's option values, filled by the module entry.
CModuleOptionValues& ModuleOptions();

class CServiceBase {
 public:
  enum EType { kTextTrace = 1, kConsole = 2 };
  CServiceBase(int type, const char* location, const char* name);
  virtual ~CServiceBase();
  CServiceBase(const CServiceBase&) = delete;
  CServiceBase& operator=(const CServiceBase&) = delete;
  int GetType() const { return m_Type; }
  const char* GetName() const { return m_Name.c_str(); }
  const char* GetLocation() const { return m_Location.c_str(); }

 private:
  int m_Type;
  std::string m_Location;
  std::string m_Name;
};

class CServiceManager {
 public:
  static CServiceManager& GetInstance();
  int GetServiceCount() const;
  // Service by index (0 to count - 1), or null.
  CServiceBase* GetService(int index) const;
  // First service of that type and name, or null.
  CServiceBase* FindService(int type, const char* name) const;
  void Add(CServiceBase* service);
  void Remove(CServiceBase* service);

 private:
  mutable std::mutex m_Lock;
  std::vector<CServiceBase*> m_Services;
};

class CTextTraceService : public CServiceBase {
 public:
  CTextTraceService(const char* location, const char* name, IServiceObserver* observer = nullptr);
  ~CTextTraceService() override;
  void SetReportID(int id) { m_ReportId = id; }
  int GetReportID() const { return m_ReportId; }
  // Appends one line (a line end is added when missing); 0, or -1 when the
  // file cannot be written (the line still goes to standard output when asked).
  int WriteLine(const char* line);

 private:
  IServiceObserver* m_Observer;
  int m_ReportId = 0;
  std::mutex m_Lock;
  int m_Fd = -1;
  bool m_ToStdout = false;
};

class CConsoleService : public CServiceBase {
 public:
  CConsoleService(const char* location, const char* name);
  void SetConsoleId(int id) { m_ConsoleId = id; }
  int GetConsoleId() const { return m_ConsoleId; }
  // Waits up to timeoutMs (-1 for ever) for a command line and copies it
  // without its line end; the length, 0 on time-out, -1 on error.
  int GetCommand(char* buffer, std::size_t size, int timeoutMs = -1);
  int WriteOutput(const char* text);

 private:
  int m_ConsoleId = 0;
  std::mutex m_Lock;
  std::string m_Pending;
};

namespace VhxError {
void SetLastVhxError(int code, const char* text = nullptr);
int GetLastVhxError();
const char* GetLastVhxErrorText();
}  // namespace VhxError

}  // namespace Simulation::VHX
