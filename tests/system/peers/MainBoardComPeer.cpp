// A main board's end of the ComMessages channel as a program of its own, for
// the multi-process tests: listens on <address>:11222, takes the module's
// connection and runs commands read line by line from standard input. Every
// answer is one line on standard output that begins with "peer: ".
//
//   wait-connected MS [N]    waits until connected and N connections (default 1) were
//                            taken: "peer: connected (accepts N)" / "peer: not connected after MS ms"
//   getvar PATH NAME         "peer: getvar PATH NAME = V1,V2..." / "peer: getvar PATH NAME failed"
//   browse PATH              "peer: browse PATH: N variables" / "peer: browse PATH failed"
//   wait-error ID MS         "peer: error ID from TASK: TEXT" / "peer: no error ID after MS ms"
//   send-raw TYPE ID SLOT HEX  sends a frame as given (HEX: the body, "-" for none):
//                            "peer: sent" / "peer: send failed"
//   disconnect               "peer: disconnected" (the module connects again by itself)
//   quit (or end of input)   "peer: stopped", exit status 0
//
// Usage: daru-mbcom-peer --address A [--run-dir DIR]   (run directory default ./board-run)
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CMainBoardComServer.h"
#include "InProcessHost.h"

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
  Host::BindInProcess(settings);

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
