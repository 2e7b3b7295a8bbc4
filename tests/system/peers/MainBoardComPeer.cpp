// A main board's end of the ComMessages channel as a program of its own, for
// the multi-process tests: listens on <address>:11222, takes the module's
// connection and runs commands read line by line from standard input. Every
// answer is one line on standard output that begins with "peer: ".
//
//   wait-connected MS [N]    waits until connected and N connections (default 1) were
//                            taken: "peer: connected (accepts N)" / "peer: not connected after MS ms"
//   getvar PATH NAME         "peer: getvar PATH NAME = V1,V2..." / "peer: getvar PATH NAME failed"
//   setvar PATH NAME VALUE   "peer: setvar PATH NAME ok" / "... refused" / "... no answer"
//   browse PATH              "peer: browse PATH: N variables" / "peer: browse PATH failed"
//   wait-error ID MS         "peer: error ID from TASK: TEXT" / "peer: no error ID after MS ms"
//   send-raw TYPE ID SLOT HEX  sends a frame as given (HEX: the body, "-" for none):
//                            "peer: sent" / "peer: send failed"
//   disconnect               "peer: disconnected" (the module connects again by itself)
//   write-tcf FILE           writes a trace configuration for COM1 (trace point 500,
//                            global trace point 503) as a Dcl file: "peer: tcf written"
//   trace CMD                sends trace command CMD (0 activate or start, 1 prepare,
//                            3 stop, 4 reset): "peer: trace command sent"
//   trace-state MS STATE     waits for the trace state: "peer: trace state STATE" /
//                            "peer: trace state N, not STATE, after MS ms"
//   trace-note MS            "peer: trace notification N" / "peer: no trace notification"
//   read-tof FILE XML        reads a trace output file as a Dcl document and writes it as
//                            XML: "peer: tof sessions N stopped S processes P tasks T" /
//                            "peer: tof FILE unreadable"
//   string-id-master MAX     answers the module's string-id questions (handler 4) as the
//                            master registry with fixed ids up to MAX, merging the overview
//                            "/tffs0/ramdisk/StringID.ovw" into "/tffs0/ramdisk/StringID.cor"
//                            of the run directory: "peer: string-id master up to MAX"
//   https-relay ADDR PORT    relays the module's HTTPS tunnel (handler 1) to the web server
//                            at ADDR:PORT: "peer: https relay to ADDR:PORT" / "... failed"
//   quit (or end of input)   "peer: stopped", exit status 0
//
// Usage: daru-mbcom-peer --address A [--run-dir DIR]   (run directory default ./board-run)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CDocument.h"
#include "CHttpRelay.h"
#include "CMainBoardComServer.h"
#include "CStringIdMaster.h"
#include "CStringIdConverter.h"
#include "CTaskController.h"
#include "CTcfGlobalTracePoint.h"
#include "CTcfHWComponents.h"
#include "CTcfTCF.h"
#include "CTcfTracePoint.h"
#include "CTofProcess.h"
#include "CTofTOF.h"
#include "CTofTraceSession.h"
#include "InProcessHost.h"
#include "Platform.h"
#include "TofFile.h"

namespace {

void Say(const std::string& line) {
  std::fprintf(stdout, "peer: %s\n", line.c_str());
  std::fflush(stdout);
}

int ToInt(const std::string& text, int fallback) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return (end != nullptr && *end == '\0' && !text.empty()) ? static_cast<int>(value) : fallback;
}

using namespace Orvanta::Korvelan::Scl;

std::string g_RunDir;  // this process's own run directory (real path)

// Dcl files are made and read below this process's run directory; the
// module's files are copied in and out by their real paths.
const char* const kScratch = "/scratch/file.dcl";

std::string ScratchPath() { return g_RunDir + kScratch; }

bool WriteTcf(const std::string& target) {
  Platform::mkdir("/scratch");
  CDocument doc;
  auto* root = dynamic_cast<CTcfTCF*>(doc.CreateElementChildByNameId(CTcfTCF::kNameId, nullptr, -1, false));
  if (root == nullptr) return false;
  root->CreateBaseDclHeader();
  CTcfHWComponents* com1 = root->CreateHWComponents();
  com1->SetHwComponentPos(CStringIdConverter::GetInstance()->GetSclStringId("COM1"));
  com1->SetFuncInfo(true);
  com1->CreateTracePoint()->SetValue(500);
  root->CreateGlobalTracePoint()->SetValue(503);
  if (doc.WriteDclFile(kScratch) != 0) return false;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
  return std::filesystem::copy_file(ScratchPath(), target, std::filesystem::copy_options::overwrite_existing, error);
}

void ReadTof(const std::string& source, const std::string& xml) {
  Platform::mkdir("/scratch");
  std::error_code error;
  CDocument doc;
  if (!std::filesystem::copy_file(source, ScratchPath(), std::filesystem::copy_options::overwrite_existing, error) ||
      doc.ReadDclFile(kScratch) != 0) {
    Say("tof " + source + " unreadable");
    return;
  }
  auto* root = dynamic_cast<CTofTOF*>(doc.GetChildByClassId(CTofTOF::kClassId, 0));
  if (root == nullptr) {
    Say("tof " + source + " unreadable");
    return;
  }
  int stopped = 0, processes = 0, tasks = 0;
  for (int i = 0; i < root->GetTraceSessionCount(); ++i) {
    auto* session = dynamic_cast<CTofTraceSession*>(root->GetChildByClassId(CTofTraceSession::kClassId, i));
    if (session == nullptr) continue;
    if (session->GetStopTime() != nullptr) ++stopped;
    for (int p = 0; p < session->GetProcessCount(); ++p) {
      ++processes;
      if (auto* process = dynamic_cast<CTofProcess*>(session->GetChildByClassId(CTofProcess::kClassId, p)))
        tasks += process->GetTaskCount();
    }
  }
  if (!MainBoard::WriteTofAsXml(doc, "/scratch/file.xml") ||
      !std::filesystem::copy_file(g_RunDir + "/scratch/file.xml", xml,
                                  std::filesystem::copy_options::overwrite_existing, error)) {
    Say("tof " + source + " not written as XML");
    return;
  }
  Say("tof sessions " + std::to_string(root->GetTraceSessionCount()) + " stopped " + std::to_string(stopped) +
      " processes " + std::to_string(processes) + " tasks " + std::to_string(tasks));
}

void RunCommand(MainBoard::CMainBoardComServer& board, const std::string& line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command.empty()) return;
  if (command == "wait-connected") {
    std::string ms, accepts;
    in >> ms >> accepts;
    const int timeout = ToInt(ms, 5000);
    const uint32_t wanted = static_cast<uint32_t>(ToInt(accepts, 1));
    const uint64_t deadline = ComMessages::MonotonicMs() + static_cast<uint64_t>(timeout);
    for (;;) {
      const uint64_t now = ComMessages::MonotonicMs();
      const int left = now < deadline ? static_cast<int>(deadline - now) : 0;
      if (board.WaitConnected(left) && board.GetAcceptCount() >= wanted) {
        Say("connected (accepts " + std::to_string(board.GetAcceptCount()) + ")");
        return;
      }
      if (left == 0) break;
      ComMessages::DelayMs(50);
    }
    Say("not connected after " + std::to_string(timeout) + " ms");
  } else if (command == "getvar") {
    std::string path, name;
    in >> path;
    std::getline(in >> std::ws, name);  // variable names may hold blanks
    MainBoard::CMainBoardComServer::SValues values;
    if (!board.GetVar(path, name, values) || values.failed) {
      Say("getvar " + path + " " + name + " failed");
      return;
    }
    std::string joined;
    for (const std::string& v : values.values) joined += (joined.empty() ? "" : ",") + v;
    Say("getvar " + path + " " + name + " = " + joined);
  } else if (command == "setvar") {
    std::string path, name, value;
    in >> path >> name >> value;
    bool failed = true;
    const std::string what = "setvar " + path + " " + name + " ";
    if (!board.SetVar(path, name, value, failed))
      Say(what + "no answer");
    else
      Say(what + (failed ? "refused" : "ok"));
  } else if (command == "browse") {
    std::string path;
    in >> path;
    std::vector<MainBoard::CMainBoardComServer::SBrowseEntry> entries;
    if (!board.Browse(path, false, entries))
      Say("browse " + path + " failed");
    else
      Say("browse " + path + ": " + std::to_string(entries.size()) + " variables");
  } else if (command == "wait-error") {
    std::string id, ms;
    in >> id >> ms;
    const int timeout = ToInt(ms, 3000);
    ComMessages::CErrorTextMsg error(ComMessages::CComMessageHeader(2, 20));
    if (board.WaitErrorWithId(ToInt(id, -1), error, timeout))
      Say("error " + id + " from " + error.m_TaskName + ": " + error.m_Text);
    else
      Say("no error " + id + " after " + std::to_string(timeout) + " ms");
  } else if (command == "send-raw") {
    std::string type, id, slot, hex;
    in >> type >> id >> slot >> hex;
    std::vector<uint8_t> body;
    if (hex != "-") {
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        body.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    }
    const bool sent = board.SendRaw(static_cast<uint8_t>(ToInt(type, 0)), static_cast<uint8_t>(ToInt(id, 0)),
                                    static_cast<int8_t>(ToInt(slot, 0)), body);
    Say(sent ? "sent" : "send failed");
  } else if (command == "string-id-master") {
    std::string max;
    in >> max;
    static MainBoard::CStringIdMaster* master = nullptr;
    if (master == nullptr)
      master = new MainBoard::CStringIdMaster(ToInt(max, 18380), "/tffs0/ramdisk/StringID.ovw",
                                              "/tffs0/ramdisk/StringID.cor");
    master->Attach(board);
    Say("string-id master up to " + std::to_string(master->GetMaxFixedId()));
  } else if (command == "https-relay") {
    std::string server, port;
    in >> server >> port;
    static MainBoard::CHttpRelay* relay = nullptr;
    if (relay == nullptr)
      relay = new MainBoard::CHttpRelay(server, static_cast<uint16_t>(ToInt(port, 443)));
    Say(relay->Start(board) ? "https relay to " + server + ":" + port : "https relay failed");
  } else if (command == "write-tcf") {
    std::string file;
    in >> file;
    Say(WriteTcf(file) ? "tcf written" : "tcf not written");
  } else if (command == "trace") {
    std::string code;
    in >> code;
    Say(board.SendTraceCommand(ToInt(code, -1)) ? "trace command sent" : "trace command not sent");
  } else if (command == "trace-state") {
    std::string ms, wanted;
    in >> ms >> wanted;
    const int timeout = ToInt(ms, 3000);
    int32_t state = -1;
    for (int waited = 0; waited <= timeout; waited += 50) {
      if (board.GetTraceState(state) && state == ToInt(wanted, -2)) {
        Say("trace state " + wanted);
        return;
      }
      ComMessages::DelayMs(50);
    }
    Say("trace state " + std::to_string(state) + ", not " + wanted + ", after " + ms + " ms");
  } else if (command == "trace-note") {
    std::string ms;
    in >> ms;
    int32_t note = 0;
    if (board.WaitTraceNotification(note, ToInt(ms, 3000)))
      Say("trace notification " + std::to_string(note));
    else
      Say("no trace notification");
  } else if (command == "read-tof") {
    std::string file, xml;
    in >> file >> xml;
    ReadTof(file, xml);
  } else if (command == "disconnect") {
    board.Disconnect();
    Say("disconnected");
  } else {
    Say("unknown command " + command);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string address;
  std::string runDir;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--address") address = argv[i + 1];
    else if (key == "--run-dir") runDir = argv[i + 1];
  }
  if (address.empty()) {
    std::fprintf(stderr, "usage: daru-mbcom-peer --address A [--run-dir DIR]\n");
    return 2;
  }
  Host::SHostSettings settings;
  settings.runDirectory = runDir.empty() ? std::string("./board-run") : runDir;
  settings.consoleEcho = false;  // standard output carries the answers only
  // This process plays the main board: its own sockets come from its address.
  settings.moduleAddress = address;
  settings.mainboardAddress = address;
  settings.loopbackIsOwnAddress = false;  // 127.0.0.1 is the module here
  g_RunDir = Host::BindInProcess(settings).RunDirectory();
  // The channel's tasks take their priorities and stacks from the task table.
  if (General::CTaskController* tasks = General::CTaskController::GetInstance())
    tasks->Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000);

  MainBoard::CMainBoardComServer board;
  if (!board.Start(address)) {
    Say("cannot listen on " + address + ":11222");
    return 1;
  }
  Say("listening on " + address + ":11222");
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "quit") break;
    RunCommand(board, line);
  }
  board.Stop();
  Say("stopped");
  std::fflush(stdout);
  // Kernel tasks may still run: leave without static destructors under them.
  std::_Exit(0);
}
