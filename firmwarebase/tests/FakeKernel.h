// A stand-in for the kernel's side of the dynamic file system, run inside
// the test process: it creates the "Kernel" endpoint, answers registrations,
// creates each registered context's endpoint, and acts as the client of
// those endpoints the way the kernel's file system calls a proxied file.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CDynFsMessages.h"
#include "CIpcEndpoint.h"

namespace FakeKernel {

using namespace FirmwareBase::FileSystem;

class CFakeKernel {
 public:
  struct SFile {
    uint32_t row;
    std::string name;
  };

  CFakeKernel() {
    if (m_Kernel.Init("Kernel", CKernelMessage::kSize, 60) != 0) return;
    m_Thread = std::thread([this] { Serve(); });
  }
  // The serving thread waits for a request without limit: a request of no
  // known type wakes it, and it ends before the endpoint it serves does.
  ~CFakeKernel() {
    if (!m_Thread.joinable()) return;
    m_Stop = true;
    CIpcEndpoint waker;
    CKernelMessage wake;
    if (waker.Attach("Kernel", CKernelMessage::kSize, 60) == 0 && waker.Transact(wake) == 0) {
      m_Thread.join();
    } else {
      ADD_FAILURE() << "the fake kernel's serving thread could not be woken to end";
      m_Thread.detach();
    }
  }

  bool IsUp() const { return m_Kernel.IsInitialised(); }
  std::vector<SFile> Files() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_Files;
  }
  std::string ContextId() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_ContextId;
  }
  uint32_t ContextBufferSize() const { return m_BufferSize; }
  int ContextTimeout() const { return m_Timeout; }

  // The context endpoint, as the kernel's client of it.
  CIpcEndpoint& Context() { return m_Context; }

  int Open(uint32_t row, int& handle) {
    CFileOpMessage m;
    m.row = row;
    m.operation = CFileOpMessage::kOpen;
    if (m_Context.Transact(m) != 0) return -2;
    handle = m.handle;
    return m.result;
  }
  int Read(uint32_t row, int handle, uint8_t* buffer, uint32_t length) {
    CFileOpMessage m;
    m.row = row;
    m.operation = CFileOpMessage::kRead;
    m.handle = handle;
    m.word24 = length;
    m.readBuffer = buffer;
    if (m_Context.Transact(m) != 0) return -2;
    return m.result;
  }
  int Write(uint32_t row, int handle, const uint8_t* data, uint32_t length) {
    CFileOpMessage m;
    m.row = row;
    m.operation = CFileOpMessage::kWrite;
    m.handle = handle;
    m.word24 = length;
    m.writeData = data;
    if (m_Context.Transact(m) != 0) return -2;
    return m.result;
  }
  int Ioctl(uint32_t row, int handle, uint32_t function, uint32_t argument, CFileOpMessage* out = nullptr) {
    CFileOpMessage m;
    m.row = row;
    m.operation = CFileOpMessage::kIoctl;
    m.handle = handle;
    m.word20 = function;
    m.word24 = argument;
    if (m_Context.Transact(m) != 0) return -2;
    if (out != nullptr) *out = m;
    return m.result;
  }
  int Close(uint32_t row, int handle) {
    CFileOpMessage m;
    m.row = row;
    m.operation = CFileOpMessage::kClose;
    m.handle = handle;
    if (m_Context.Transact(m) != 0) return -2;
    return m.result;
  }

 private:
  void Serve() {
    for (bool woken = false; !woken;) {
      CKernelMessage m;
      m_Kernel.ServeOnce(m, [this, &woken](IIpcMessage& message) {
        auto& k = static_cast<CKernelMessage&>(message);
        std::lock_guard<std::mutex> guard(m_Mutex);
        woken = m_Stop.load() && k.type == 0;
        k.status = 0;
        if (k.type == CKernelMessage::kRegisterUserTask) {
          m_ContextId = k.text;
          m_BufferSize = k.bufferSize;
          m_Timeout = k.timeoutTicks;
          // The kernel owns the context endpoint: it creates it for the user task.
          if (!m_Context.IsInitialised() &&
              m_Context.Init(k.text.c_str(), k.bufferSize + CFileOpMessage::kSize, 120) != 0) {
            k.status = -1;
          }
          k.word16 = 7;
        } else if (k.type == CKernelMessage::kRegisterFile) {
          m_Files.push_back({k.word16, k.text});
        } else {
          k.status = -1;
        }
      });
    }
  }

  CIpcEndpoint m_Kernel;
  CIpcEndpoint m_Context;
  std::mutex m_Mutex;
  std::vector<SFile> m_Files;
  std::string m_ContextId;
  uint32_t m_BufferSize = 0;
  int m_Timeout = 0;
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
};

}  // namespace FakeKernel
