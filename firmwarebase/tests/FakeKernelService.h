// A stand-in for the kernel process's service task, run inside the test
// process: it serves diagnosis requests of "/KrnlSrvQ" from a small tree of
// its own over "/recDataQ" and "/recNodeQ", and posts error records of
// another process on "/ErrorMQ" with their notice on "/MainSrvQ".
//
// Tree (paths below "Kernel", parts separated by "."):
//   ""      folders "Sys" (parameter 7) and "Net" (parameter 0)
//   "Sys"   diagnosis variable "Version" (text "K01.02"), plain variable
//           "Uptime" (unsigned, writable, "42")
//   "Net"   no variables
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MsgQ.h"
#include "Platform.h"

namespace FakeKernel {

class CFakeKernelService {
 public:
  static constexpr size_t kServiceMsg = 28;
  static constexpr size_t kErrorRecord = 604;
  static constexpr size_t kDataMsg = 120;
  static constexpr size_t kNodeMsg = 122;

  struct SVar {
    std::string name;
    std::string value;
    int valueType;  // 2 unsigned, 4 text
    int state;      // 0 diagnosis, 1 plain
    int access;     // 1 read only, 2 writable
  };
  struct SFolder {
    int32_t parameter;
    std::vector<SVar> vars;
  };

  CFakeKernelService() {
    m_Folders[""] = {0, {}};
    m_Folders["Sys"] = {7, {{"Version", "K01.02", 4, 0, 1}, {"Uptime", "42", 2, 1, 2}}};
    m_Folders["Net"] = {0, {}};
    m_Srv = Platform::msgQOpen("/KrnlSrvQ", 50, kServiceMsg, Platform::MSG_Q_FIFO, Platform::OM_CREATE, nullptr);
    m_Data = Platform::msgQOpen("/recDataQ", 100, kDataMsg, Platform::MSG_Q_FIFO, Platform::OM_CREATE, nullptr);
    m_Node = Platform::msgQOpen("/recNodeQ", 100, kNodeMsg, Platform::MSG_Q_FIFO, Platform::OM_CREATE, nullptr);
    m_Error = Platform::msgQOpen("/ErrorMQ", 10, kErrorRecord, Platform::MSG_Q_FIFO, Platform::OM_CREATE, nullptr);
    m_Main = Platform::msgQOpen("/MainSrvQ", 50, kServiceMsg, Platform::MSG_Q_FIFO, Platform::OM_CREATE, nullptr);
    m_Thread = std::thread([this] { Serve(); });
  }
  ~CFakeKernelService() {
    m_Stop = true;
    m_Thread.join();
  }
  CFakeKernelService(const CFakeKernelService&) = delete;
  CFakeKernelService& operator=(const CFakeKernelService&) = delete;

  bool IsUp() const { return m_Srv != 0 && m_Data != 0 && m_Node != 0 && m_Error != 0 && m_Main != 0; }

  // Service messages of other types than 1, as (type, parameter).
  std::vector<std::pair<int32_t, int32_t>> Received() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_Received;
  }
  // Diagnosis requests answered so far.
  int Handled() const { return m_Handled.load(); }
  // Waits (at most a second) until `count` requests were answered; a client
  // that reads the answer queue earlier would take its own parameters.
  bool WaitHandled(int count) const {
    for (int i = 0; i < 100 && m_Handled.load() < count; ++i) Platform::taskDelay(1);
    return m_Handled.load() >= count;
  }
  std::string Value(const std::string& folder, const std::string& name) {
    std::lock_guard<std::mutex> guard(m_Mutex);
    for (auto& v : m_Folders[folder].vars) {
      if (v.name == name) return v.value;
    }
    return {};
  }

  // Posts an error record of another process and tells the service task.
  bool PostError(int32_t errorId, int32_t response, int32_t severity, const std::string& text,
                 const std::string& task = "tKernelTask", int32_t taskId = 4711) {
    uint8_t r[kErrorRecord] = {};
    Put32(r + 0, 1);
    Put32(r + 4, static_cast<uint32_t>(errorId));
    Put32(r + 8, static_cast<uint32_t>(severity));
    std::strncpy(reinterpret_cast<char*>(r + 12), text.c_str(), 511);
    std::strncpy(reinterpret_cast<char*>(r + 524), task.c_str(), 31);
    std::strncpy(reinterpret_cast<char*>(r + 556), "KERNEL", 31);
    Put32(r + 588, static_cast<uint32_t>(response));
    Put32(r + 600, static_cast<uint32_t>(taskId));  // time stamp at 592 stays 0
    if (Platform::msgQSend(m_Error, r, sizeof r, Platform::NO_WAIT, Platform::MSG_PRI_NORMAL) != Platform::OK) {
      return false;
    }
    uint8_t m[kServiceMsg] = {};
    Put32(m + 24, 2);
    return Platform::msgQSend(m_Main, m, sizeof m, Platform::NO_WAIT, Platform::MSG_PRI_NORMAL) == Platform::OK;
  }

 private:
  static void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
  static int32_t Get32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }

  bool ReadText(Platform::MSG_Q_ID q, std::string& out) {
    char buf[kNodeMsg] = {};
    int n = Platform::msgQReceive(q, buf, sizeof buf, Platform::sysClkRateGet());
    if (n <= 0) return false;
    buf[std::min(n, 79)] = '\0';
    out = buf;
    return true;
  }
  void SendText(const std::string& text) {
    std::string t = text.substr(0, 78);
    Platform::msgQSend(m_Data, t.c_str(), t.size() + 1, Platform::NO_WAIT, Platform::MSG_PRI_NORMAL);
  }
  void SendCount(Platform::MSG_Q_ID q, int32_t count) {
    Platform::msgQSend(q, &count, sizeof count, Platform::NO_WAIT, Platform::MSG_PRI_NORMAL);
  }
  static void Drain(Platform::MSG_Q_ID q) {
    uint8_t buf[kNodeMsg];
    while (Platform::msgQReceive(q, buf, sizeof buf, Platform::NO_WAIT) > 0) {
    }
  }
  std::vector<std::string> Children(const std::string& path) {
    std::vector<std::string> out;
    for (auto& [p, f] : m_Folders) {
      if (p.empty() || p == path) continue;
      std::string parent = p.find('.') == std::string::npos ? "" : p.substr(0, p.rfind('.'));
      if (parent == path) out.push_back(p);
    }
    return out;
  }

  void Serve() {
    while (!m_Stop.load()) {
      uint8_t m[kServiceMsg];
      int n = Platform::msgQReceive(m_Srv, m, sizeof m, 6);
      if (n != static_cast<int>(kServiceMsg)) continue;
      int32_t parameter = Get32(m), type = Get32(m + 24);
      std::lock_guard<std::mutex> guard(m_Mutex);
      if (type != 1) {
        m_Received.emplace_back(type, parameter);
        continue;
      }
      std::string path, name, value;
      switch (parameter) {
        case 1:
        case 2: {
          if (!ReadText(m_Data, path)) break;
          Drain(m_Data);
          Drain(m_Node);
          auto it = m_Folders.find(path);
          if (it == m_Folders.end()) {
            SendCount(m_Node, 0);
            SendCount(m_Data, 0);
            break;
          }
          std::vector<std::string> kids;
          for (auto& k : Children(path)) {
            if (parameter == 2 || m_Folders[k].parameter != 0) kids.push_back(k);
          }
          SendCount(m_Node, static_cast<int32_t>(kids.size()));
          for (auto& k : kids) {
            uint8_t rec[kNodeMsg] = {};
            Put32(rec, static_cast<uint32_t>(m_Folders[k].parameter));
            std::string leaf = k.substr(k.rfind('.') == std::string::npos ? 0 : k.rfind('.') + 1);
            std::strncpy(reinterpret_cast<char*>(rec + 4), leaf.c_str(), 79);
            Put32(rec + 84 + 4, static_cast<uint32_t>(m_Folders[k].vars.size()));
            Put32(rec + 103 + 4, static_cast<uint32_t>(Children(k).size()));
            Platform::msgQSend(m_Node, rec, sizeof rec, Platform::NO_WAIT, Platform::MSG_PRI_NORMAL);
          }
          std::vector<SVar*> vars;
          for (auto& v : it->second.vars) {
            if (parameter == 2 || v.state == 0) vars.push_back(&v);
          }
          SendCount(m_Data, static_cast<int32_t>(vars.size()));
          for (SVar* v : vars) {
            uint8_t rec[kDataMsg] = {};
            std::strncpy(reinterpret_cast<char*>(rec + 12), v->name.c_str(), 79);
            uint32_t format = static_cast<uint32_t>(v->state & 3) | (static_cast<uint32_t>(v->valueType) << 4) |
                              (static_cast<uint32_t>(v->access) << 8);
            Put32(rec + 100, format);
            Put32(rec + 108, 1);
            Put32(rec + 112, 2);
            Platform::msgQSend(m_Data, rec, sizeof rec, Platform::NO_WAIT, Platform::MSG_PRI_NORMAL);
            SendText(v->value);
            SendText("");
            SendText("");
          }
          break;
        }
        case 3:
          if (!ReadText(m_Data, path) || !ReadText(m_Data, name)) break;
          for (auto& v : m_Folders[path].vars) {
            if (v.name == name) SendText(v.value);
          }
          break;
        case 4: {
          if (!ReadText(m_Node, path)) break;
          auto it = m_Folders.find(path);
          int32_t count = it == m_Folders.end() ? 0 : static_cast<int32_t>(it->second.vars.size() % 256);
          SendCount(m_Data, count);
          for (int32_t i = 0; i < count; ++i) SendText(it->second.vars[static_cast<size_t>(i)].value);
          break;
        }
        case 5: {
          if (!ReadText(m_Data, path) || !ReadText(m_Data, name) || !ReadText(m_Data, value)) break;
          Drain(m_Data);
          uint8_t result = 0;
          for (auto& v : m_Folders[path].vars) {
            if (v.name == name && v.access >= 2) {
              v.value = value;
              result = 1;
            }
          }
          Platform::msgQSend(m_Data, &result, 1, Platform::NO_WAIT, Platform::MSG_PRI_NORMAL);
          break;
        }
        default:
          break;
      }
      ++m_Handled;
    }
  }

  std::map<std::string, SFolder> m_Folders;
  Platform::MSG_Q_ID m_Srv = 0, m_Data = 0, m_Node = 0, m_Error = 0, m_Main = 0;
  std::mutex m_Mutex;
  std::vector<std::pair<int32_t, int32_t>> m_Received;
  std::atomic<bool> m_Stop{false};
  std::atomic<int> m_Handled{0};
  std::thread m_Thread;
};

}  // namespace FakeKernel
