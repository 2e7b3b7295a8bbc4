// daru-mms-probe: an MMS client for the system scenarios, on the kit's
// client library. Each command prints what it saw as plain lines, which the
// scenario checks; the exit status is 0 when the command could run to its
// end, 1 when a step failed (the line before says which).
//
//   daru-mms-probe -a address -p port [-b bind] [-t answer-ms] <command> [arguments]
//
//   session <dom/item>  associate, Identify, every domain with its variables,
//                       read the item, release
//   fifth               four associations, a fifth refused, one released,
//                       the next one served
//   silent <n>          n TCP connections that never send, then a real
//                       client: the time it takes to associate
//   abort               a request left unanswered by an ACSE abort and by a
//                       TCP close; another association is served meanwhile
//                       and a new one afterwards
//   read <dom/item>     associate, read the item, release
//   leaves <dom/item>...
//                       associate, and for each item its type and its value:
//                       one line "leaf <dom/item>$<component>... = <value>"
//                       per primitive leaf, or the item's failure; release
//   hold                associate and keep the association; lines on
//                       standard input: "read <dom/item>", "timed
//                       <dom/item>" (a read and how long its answer took),
//                       "identify", "release" (ends)
//   flood <dom/item> <n>
//                       n reads of the item sent at once, twice: ended by an
//                       ACSE abort and by a TCP reset while the answers come;
//                       another association is served meanwhile and a new
//                       one afterwards
//   stall <dom/item> <n>
//                       n reads of the item sent at once and none of their
//                       answers read; another association identifies 20
//                       times meanwhile: the longest it waited
//   churn <n> <count>   n clients associate and release in a loop while
//                       count well-behaved clients associate one after
//                       the other, each trying again when refused: the
//                       longest one of them waited, and the refusals
//   unread <dom/item> <s>
//                       reads of the item sent back to back for s seconds,
//                       none of their answers read: how many went out, and
//                       when the server ended the connection
//   beside <dom/item> <names> <s>
//                       reads naming the item `names` times each sent back
//                       to back for at most s seconds, none of their
//                       answers read, beside a client that reads the item
//                       every 50 ms: when the server ended the first, and
//                       the second's longest read meanwhile
//   crowd <n> <s>       n clients that connect, send their CR and Initiate
//                       and close, in a loop for s seconds (each cycle of a
//                       client alternately closes at once, after the
//                       answers, or after the CR alone), while well-behaved
//                       clients associate one after the other: the longest
//                       one of them took to associate
#include "CMmsClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace MmsKit;
using namespace MmsKit::Mms;
using Client::CMmsClient;

namespace {

struct SOptions {
    std::string address = "127.0.0.1";
    std::string bind;
    std::uint16_t port = 102;
    int timeoutMs = 5000;       // -t: how long each answer is awaited (hold)
};

int Fail(const char* step, const CMmsClient& c)
{
    std::printf("FAILED %s: %s\n", step, c.LastError().c_str());
    std::fflush(stdout);
    return 1;
}

int Connect(CMmsClient& c, const SOptions& o) { return c.Connect(o.address, o.port, o.bind); }

bool Identify(CMmsClient& c, SIdentifyResponse& id) { return c.Identify(id) == 0; }

bool ParseName(const std::string& text, SObjectName& n)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= text.size()) return false;
    n = {Scope::Domain, text.substr(0, slash), text.substr(slash + 1)};
    return true;
}

int Session(const SOptions& o, const std::string& item)
{
    SObjectName name;
    if (!ParseName(item, name)) {
        std::printf("FAILED usage: session <dom/item>\n");
        return 1;
    }
    CMmsClient c;
    const auto begun = std::chrono::steady_clock::now();
    if (Connect(c, o) != 0) return Fail("associate", c);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
    std::printf("associated in %lld ms: tpdu %u\n", static_cast<long long>(ms.count()), c.NegotiatedTpduSize());
    SIdentifyResponse id;
    if (!Identify(c, id)) return Fail("identify", c);
    std::printf("identify: vendor=%s model=%s revision=%s\n", id.vendor.c_str(), id.model.c_str(),
                id.revision.c_str());
    std::vector<std::string> domains;
    if (c.GetAllNames({ObjectClass::kDomain, Scope::Vmd, {}, {}}, domains) != 0) return Fail("domains", c);
    for (const std::string& d : domains) {
        std::printf("domain %s\n", d.c_str());
        std::vector<std::string> variables;
        if (c.GetAllNames({ObjectClass::kNamedVariable, Scope::Domain, d, {}}, variables) != 0)
            return Fail("variables", c);
        for (const std::string& v : variables) std::printf("variable %s/%s\n", d.c_str(), v.c_str());
    }
    SAccessResult r;
    if (c.Read(name, r) != 0) return Fail("read", c);
    if (!r.success) {
        std::printf("FAILED read %s: data access error %d\n", item.c_str(), r.error);
        return 1;
    }
    std::printf("read %s = %s\n", item.c_str(), FormatData(r.data).c_str());
    if (c.Release() != 0) return Fail("release", c);
    std::printf("released\n");
    return 0;
}

int Fifth(const SOptions& o)
{
    std::vector<std::unique_ptr<CMmsClient>> four;
    for (int i = 0; i < 4; ++i) {
        four.push_back(std::make_unique<CMmsClient>());
        if (Connect(*four.back(), o) != 0) return Fail("association of the first four", *four.back());
    }
    std::printf("four associated\n");
    CMmsClient fifth;
    if (Connect(fifth, o) == 0) {
        std::printf("FAILED fifth: associated\n");
        return 1;
    }
    std::printf("fifth refused: %s\n", fifth.LastError().c_str());
    SIdentifyResponse id;
    for (auto& c : four)
        if (!Identify(*c, id)) return Fail("identify of the four", *c);
    std::printf("four served\n");
    if (four[0]->Release() != 0) return Fail("release", *four[0]);
    CMmsClient next;
    if (Connect(next, o) != 0 || !Identify(next, id)) return Fail("association after a release", next);
    std::printf("after a release: associated and served\n");
    next.Release();
    for (std::size_t i = 1; i < four.size(); ++i) four[i]->Release();
    return 0;
}

int RawConnect(const SOptions& o)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (!o.bind.empty()) {
        ::inet_pton(AF_INET, o.bind.c_str(), &a.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
    }
    a.sin_port = htons(o.port);
    ::inet_pton(AF_INET, o.address.c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int Silent(const SOptions& o, int count)
{
    std::vector<int> silent;
    for (int i = 0; i < count; ++i) {
        const int fd = RawConnect(o);
        if (fd < 0) {
            std::printf("FAILED silent connection %d\n", i + 1);
            return 1;
        }
        silent.push_back(fd);
    }
    std::printf("silent connections: %d open\n", count);
    const auto begun = std::chrono::steady_clock::now();
    CMmsClient c;
    const int rc = Connect(c, o);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
    SIdentifyResponse id;
    if (rc != 0 || !Identify(c, id)) return Fail("association beside silent connections", c);
    std::printf("associated beside %d silent connections in %lld ms\n", count, static_cast<long long>(ms.count()));
    c.Release();
    for (int fd : silent) ::close(fd);
    return 0;
}

// Associates, sends one Identify and keeps the bytes of that request, so
// that it can be sent again and left unanswered.
int PrimedClient(CMmsClient& c, const SOptions& o, std::vector<std::uint8_t>& request)
{
    bool capture = false;
    c.OnWire([&](bool sent, std::span<const std::uint8_t> bytes) {
        if (sent && capture) request.assign(bytes.begin(), bytes.end());
    });
    if (Connect(c, o) != 0) return Fail("associate", c);
    capture = true;
    SIdentifyResponse id;
    const bool ok = Identify(c, id);
    c.OnWire(nullptr);
    if (!ok || request.empty()) return Fail("identify", c);
    return 0;
}

// Two associations that end with work outstanding, the first by an ACSE
// abort and the second by a plain close (named closeName); prime makes the
// work of each before its end, and said begins its line. A staying
// association is served after each end, and a new one afterwards.
int EndTwice(const SOptions& o, const char* closeName, const std::string& said,
             const std::function<int(CMmsClient&)>& prime)
{
    CMmsClient stay;
    if (Connect(stay, o) != 0) return Fail("associate the staying client", stay);
    SIdentifyResponse id;
    for (const bool abort : {true, false}) {
        const char* how = abort ? "ACSE abort" : closeName;
        CMmsClient gone;
        if (prime(gone) != 0) return 1;
        if (abort) gone.Abort();
        else gone.Drop();
        std::printf("%s%s\n", said.c_str(), how);
        if (!Identify(stay, id)) return Fail("identify of the staying client", stay);
        std::printf("staying client served after the %s\n", how);
    }
    CMmsClient next;
    if (Connect(next, o) != 0 || !Identify(next, id)) return Fail("association after the ends", next);
    std::printf("new client associated and served\n");
    next.Release();
    stay.Release();
    return 0;
}

int Abort(const SOptions& o)
{
    return EndTwice(o, "TCP close", "ended with a request outstanding: ", [&](CMmsClient& gone) {
        std::vector<std::uint8_t> request;
        if (PrimedClient(gone, o, request) != 0) return 1;
        return gone.SendRawTpkt(request) != 0 ? Fail("request before the end", gone) : 0;
    });
}

// "read <item> = <value>", or the failure as one line.
void PrintRead(CMmsClient& c, const std::string& item)
{
    SObjectName name;
    SAccessResult r;
    if (!ParseName(item, name)) std::printf("read %s failed: not domain/item\n", item.c_str());
    else if (c.Read(name, r) != 0) std::printf("read %s failed: %s\n", item.c_str(), c.LastError().c_str());
    else if (!r.success) std::printf("read %s failed: data access error %d\n", item.c_str(), r.error);
    else std::printf("read %s = %s\n", item.c_str(), FormatData(r.data).c_str());
    std::fflush(stdout);
}

// "leaf <name> = <value>" for each primitive leaf of a value, named by the
// components of its type ("$" between, the index for an array element).
void PrintLeaves(const std::string& name, const STypeSpec& type, const SMmsData& data)
{
    const bool nested = data.kind == DataKind::Structure || data.kind == DataKind::Array;
    if (!nested) {
        std::printf("leaf %s = %s\n", name.c_str(), FormatData(data).c_str());
        return;
    }
    for (std::size_t i = 0; i < data.children.size(); ++i) {
        const bool array = data.kind == DataKind::Array;
        const STypeSpec* child = array ? (type.children.empty() ? nullptr : &type.children[0])
                                       : (i < type.children.size() ? &type.children[i] : nullptr);
        const std::string part = !array && i < type.names.size() ? type.names[i] : std::to_string(i);
        if (child == nullptr) {
            std::printf("leaf %s$%s = %s (no type)\n", name.c_str(), part.c_str(), FormatData(data.children[i]).c_str());
            continue;
        }
        PrintLeaves(name + "$" + part, *child, data.children[i]);
    }
}

int Leaves(const SOptions& o, const std::vector<std::string>& items)
{
    CMmsClient c;
    if (Connect(c, o) != 0) return Fail("associate", c);
    for (const std::string& item : items) {
        SObjectName name;
        SGetVarAttrResponse type;
        SAccessResult r;
        if (!ParseName(item, name)) std::printf("read %s failed: not domain/item\n", item.c_str());
        else if (c.GetVariableAccessAttributes(name, type) != 0)
            std::printf("read %s failed: no type: %s\n", item.c_str(), c.LastError().c_str());
        else if (c.Read(name, r) != 0) std::printf("read %s failed: %s\n", item.c_str(), c.LastError().c_str());
        else if (!r.success) std::printf("read %s failed: data access error %d\n", item.c_str(), r.error);
        else PrintLeaves(item, type.type, r.data);
    }
    if (c.Release() != 0) return Fail("release", c);
    std::printf("released\n");
    return 0;
}

int ReadOnce(const SOptions& o, const std::string& item)
{
    CMmsClient c;
    if (Connect(c, o) != 0) return Fail("associate", c);
    PrintRead(c, item);
    c.Release();
    return 0;
}

int Hold(const SOptions& o)
{
    Client::SClientConfig config;
    config.timeoutMs = o.timeoutMs;
    CMmsClient c(config);
    if (Connect(c, o) != 0) return Fail("associate", c);
    std::printf("associated\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        SIdentifyResponse id;
        if (line.rfind("read ", 0) == 0) {
            PrintRead(c, line.substr(5));
        } else if (line.rfind("timed ", 0) == 0) {
            const auto begun = std::chrono::steady_clock::now();
            PrintRead(c, line.substr(6));
            std::printf("answered in %lld us\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                       std::chrono::steady_clock::now() - begun).count()));
        } else if (line == "identify") {
            if (Identify(c, id)) std::printf("identify answered\n");
            else std::printf("identify failed: %s\n", c.LastError().c_str());
        } else if (line == "release") {
            if (c.Release() != 0) return Fail("release", c);
            std::printf("released\n");
            std::fflush(stdout);
            return 0;
        } else {
            std::printf("unknown line: %s\n", line.c_str());
        }
        std::fflush(stdout);
    }
    c.Release();
    return 0;
}

// Associates c and reads name once (names times over in one request),
// keeping the request's bytes as they went out and counting the answer's
// (answer, when given); 0, or the status of the failure (what names the
// read).
int AssociateAndCaptureRead(CMmsClient& c, const SOptions& o, const SObjectName& name,
                            std::vector<std::uint8_t>& request, const char* what, std::size_t names = 1,
                            std::size_t* answer = nullptr)
{
    bool capture = false;
    std::size_t received = 0;
    c.OnWire([&](bool sent, std::span<const std::uint8_t> bytes) {
        if (sent && capture) request.insert(request.end(), bytes.begin(), bytes.end());
        if (!sent && capture) received += bytes.size();
    });
    if (Connect(c, o) != 0) return Fail("associate", c);
    capture = true;
    SReadRequest req;
    req.access.variables.assign(names, SVariableRef{name, {}});
    SReadResponse resp;
    const bool read = c.Read(req, resp) == 0 && resp.results.size() == names &&
                      std::all_of(resp.results.begin(), resp.results.end(), [](const SAccessResult& r) {
                          return r.success;
                      });
    c.OnWire(nullptr);
    if (answer) *answer = received;
    return read ? 0 : Fail(what, c);
}

// Associates c, reads name once (keeping the request's bytes) and sends
// that request count times more at once, without waiting for answers.
int AssociateAndSendReads(CMmsClient& c, const SOptions& o, const SObjectName& name, int count)
{
    std::vector<std::uint8_t> request;
    if (const int failed = AssociateAndCaptureRead(c, o, name, request, "read before the reads sent at once"))
        return failed;
    std::vector<std::uint8_t> all;
    for (int i = 0; i < count; ++i) all.insert(all.end(), request.begin(), request.end());
    return c.SendRawTpkt(all) != 0 ? Fail("reads sent at once", c) : 0;
}

// Sends n reads of item back to back and ends the association once the
// first answers are in its socket: a close then leaves them unread, which
// resets the connection.
int Flood(const SOptions& o, const std::string& item, int count)
{
    SObjectName name;
    if (!ParseName(item, name) || count < 1) {
        std::printf("FAILED usage: flood <dom/item> <n>\n");
        return 1;
    }
    return EndTwice(o, "TCP reset", std::to_string(count) + " reads in flight, ended by ", [&](CMmsClient& gone) {
        if (AssociateAndSendReads(gone, o, name, count) != 0) return 1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int pending = 0;
        while (std::chrono::steady_clock::now() < until &&
               (::ioctl(gone.Descriptor(), FIONREAD, &pending) != 0 || pending == 0))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::printf("answers waiting unread at the end: %d bytes\n", pending);
        return 0;
    });
}

// A client that sends n reads of item and then reads nothing: the answers
// fill its socket; meanwhile another association must be served.
int Stall(const SOptions& o, const std::string& item, int count)
{
    SObjectName name;
    if (!ParseName(item, name) || count < 1) {
        std::printf("FAILED usage: stall <dom/item> <n>\n");
        return 1;
    }
    CMmsClient stay;
    if (Connect(stay, o) != 0) return Fail("associate the staying client", stay);
    CMmsClient gone;
    if (AssociateAndSendReads(gone, o, name, count) != 0) return 1;
    std::printf("%d reads sent, none of their answers read\n", count);
    std::fflush(stdout);
    SIdentifyResponse id;
    long long worst = 0;
    for (int i = 0; i < 20; ++i) {
        const auto begun = std::chrono::steady_clock::now();
        if (!Identify(stay, id)) return Fail("identify beside the stalled client", stay);
        worst = std::max<long long>(worst, std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - begun).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("staying client served beside the stalled one, at worst in %lld ms\n", worst);
    gone.Drop();
    stay.Release();
    return 0;
}

// How a client that sends without reading ended.
struct SUnreadEnd {
    bool ended = false;             // the server ended the connection
    long long afterMs = 0;          // from the first send
    long long afterLastAnswerMs = 0;
    std::size_t bytes = 0;          // sent
};

// Sends request back to back on c's socket as fast as it takes it, reading
// none of the answers, until the server ends the connection or `seconds`
// pass.
SUnreadEnd SendUnread(CMmsClient& c, const std::vector<std::uint8_t>& request, int seconds)
{
    std::vector<std::uint8_t> batch;
    while (batch.size() < 100 * request.size()) batch.insert(batch.end(), request.begin(), request.end());
    // Short send waits, so that the time is looked at while the server takes nothing.
    timeval tv{0, 100000};
    ::setsockopt(c.Descriptor(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    const auto begun = std::chrono::steady_clock::now();
    const auto until = begun + std::chrono::seconds(seconds);
    std::size_t offset = 0;
    // The answers waiting in this socket: when they stop growing the server
    // has stopped sending (its own buffer is full, or it holds back).
    int waiting = 0;
    auto lastAnswer = begun;
    auto since = [](std::chrono::steady_clock::time_point t) {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
    };
    SUnreadEnd end;
    while (std::chrono::steady_clock::now() < until) {
        int now = 0;
        if (::ioctl(c.Descriptor(), FIONREAD, &now) == 0 && now != waiting) {
            waiting = now;
            lastAnswer = std::chrono::steady_clock::now();
        }
        const ssize_t n = ::send(c.Descriptor(), batch.data() + offset, batch.size() - offset, MSG_NOSIGNAL);
        if (n > 0) {
            end.bytes += static_cast<std::size_t>(n);
            offset = (offset + static_cast<std::size_t>(n)) % batch.size();
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            end.ended = true;
            end.afterMs = since(begun);
            end.afterLastAnswerMs = since(lastAnswer);
            break;
        }
    }
    return end;
}

void PrintEnd(const SUnreadEnd& end)
{
    if (end.ended)
        std::printf("connection ended by the server after %lld ms, %lld ms after its last answer came\n", end.afterMs,
                    end.afterLastAnswerMs);
}

// A client that pipelines reads of item for the given seconds as fast as
// its socket takes them and never reads an answer.
int Unread(const SOptions& o, const std::string& item, int seconds)
{
    SObjectName name;
    if (!ParseName(item, name) || seconds < 1) {
        std::printf("FAILED usage: unread <dom/item> <s>\n");
        return 1;
    }
    CMmsClient c;
    std::vector<std::uint8_t> request;
    if (const int failed = AssociateAndCaptureRead(c, o, name, request, "first read")) return failed;
    std::printf("sending reads, reading no answer\n");
    std::fflush(stdout);
    const SUnreadEnd end = SendUnread(c, request, seconds);
    PrintEnd(end);
    std::printf("reads sent unread: %zu\n", end.bytes / request.size());
    c.Drop();
    return 0;
}

// A client that pipelines reads of item, each naming it `names` times (an
// answer of tens of KB), and never reads an answer, beside one that reads
// item every 50 ms: how long the longest of those reads took while the
// other was being ended.
int Beside(const SOptions& o, const std::string& item, int names, int seconds)
{
    SObjectName name;
    if (!ParseName(item, name) || names < 1 || seconds < 1) {
        std::printf("FAILED usage: beside <dom/item> <names> <s>\n");
        return 1;
    }
    CMmsClient reader;
    if (Connect(reader, o) != 0) return Fail("associate the reading client", reader);
    CMmsClient unread;
    std::vector<std::uint8_t> request;
    std::size_t answer = 0;
    if (const int failed = AssociateAndCaptureRead(unread, o, name, request, "first read of the unread client",
                                                   static_cast<std::size_t>(names), &answer))
        return failed;
    std::printf("a read of %d names is answered in %zu bytes\n", names, answer);
    // The reading client's pace: a read every 50 ms until it is told to stop.
    std::mutex paceLock;
    std::condition_variable pace;
    bool stop = false;
    std::atomic<long long> worst{0};
    std::atomic<int> reads{0};
    std::string failure;
    std::thread reading([&] {
        for (;;) {
            const auto begun = std::chrono::steady_clock::now();
            SAccessResult r;
            if (reader.Read(name, r) != 0 || !r.success) {
                failure = reader.LastError();
                return;
            }
            const long long took = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - begun).count();
            worst = std::max<long long>(worst, took);
            ++reads;
            std::unique_lock<std::mutex> lock(paceLock);
            if (pace.wait_for(lock, std::chrono::milliseconds(50), [&] { return stop; })) return;
        }
    });
    std::printf("sending reads, reading no answer\n");
    std::fflush(stdout);
    const SUnreadEnd end = SendUnread(unread, request, seconds);
    {
        std::lock_guard<std::mutex> lock(paceLock);
        stop = true;
    }
    pace.notify_one();
    reading.join();
    unread.Drop();
    PrintEnd(end);
    if (!end.ended) {
        std::printf("FAILED the unread client was not ended within %d s\n", seconds);
        return 1;
    }
    if (!failure.empty()) {
        std::printf("FAILED a read of the reading client: %s\n", failure.c_str());
        return 1;
    }
    std::printf("reading client: %d reads beside it, the longest took %lld ms\n", reads.load(), worst.load());
    if (reader.Release() != 0) return Fail("release the reading client", reader);
    return 0;
}

int Churn(const SOptions& o, int churners, int count)
{
    if (churners < 1 || count < 1) {
        std::printf("FAILED usage: churn <n> <count>\n");
        return 1;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> cycles{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < churners; ++i)
        threads.emplace_back([&] {
            while (!stop) {
                CMmsClient c;
                if (Connect(c, o) == 0) {
                    ++cycles;
                    if (cycles % 2 == 0) c.Release();
                    else c.Drop();
                }
            }
        });
    // The churn under way: every churner has connected a few times (bounded).
    const auto churning = std::chrono::steady_clock::now();
    while (cycles < 3L * churners && std::chrono::steady_clock::now() - churning < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));   // between two looks
    long long worst = 0;
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        const auto begun = std::chrono::steady_clock::now();
        for (;;) {
            CMmsClient c;
            SIdentifyResponse id;
            if (Connect(c, o) == 0 && Identify(c, id)) {
                c.Release();
                break;
            }
            ++refused;
            if (std::chrono::steady_clock::now() - begun > std::chrono::seconds(20)) {
                stop = true;
                for (auto& t : threads) t.join();
                std::printf("FAILED well-behaved client %d not served within 20 s: %s\n", i + 1,
                            c.LastError().c_str());
                return 1;
            }
        }
        worst = std::max<long long>(worst, std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - begun).count());
    }
    stop = true;
    for (auto& t : threads) t.join();
    std::printf("churn cycles: %ld\n", cycles.load());
    std::printf("well-behaved clients: %d served, %d attempts refused, the longest waited %lld ms\n", count, refused,
                worst);
    return 0;
}

// The CR and the session connect (with the Initiate) as the client library
// sends them, captured from one association.
int CaptureHandshake(const SOptions& o, std::vector<std::uint8_t>& cr, std::vector<std::uint8_t>& cn)
{
    CMmsClient c;
    std::vector<std::vector<std::uint8_t>> sent;
    c.OnWire([&](bool out, std::span<const std::uint8_t> bytes) {
        if (out) sent.emplace_back(bytes.begin(), bytes.end());
    });
    if (Connect(c, o) != 0) return Fail("associate to learn the handshake", c);
    c.OnWire(nullptr);
    c.Release();
    if (sent.size() < 2) {
        std::printf("FAILED handshake: %zu sends seen\n", sent.size());
        return 1;
    }
    cr = sent[0];
    for (std::size_t i = 1; i < sent.size(); ++i) cn.insert(cn.end(), sent[i].begin(), sent[i].end());
    return 0;
}

// Waits up to ms for bytes on fd and takes what came; false when none came
// or the connection ended.
bool TakeAnswer(int fd, int ms)
{
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::uint8_t buffer[4096];
    return ::recv(fd, buffer, sizeof buffer, 0) > 0;
}

int Crowd(const SOptions& o, int clients, int seconds)
{
    constexpr int kRetryPauseMs = 250;
    if (clients < 1 || seconds < 1) {
        std::printf("FAILED usage: crowd <n> <s>\n");
        return 1;
    }
    std::vector<std::uint8_t> cr, cn;
    if (CaptureHandshake(o, cr, cn) != 0) return 1;
    std::atomic<bool> stop{false};
    std::atomic<long> cycles{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            for (long n = i; !stop; ++n) {
                const int fd = RawConnect(o);
                if (fd < 0) continue;
                switch (n % 3) {
                case 0:   // CR and Initiate back to back, closed at once
                    ::send(fd, cr.data(), cr.size(), MSG_NOSIGNAL);
                    ::send(fd, cn.data(), cn.size(), MSG_NOSIGNAL);
                    break;
                case 1:   // each answer awaited (a short while), then closed
                    ::send(fd, cr.data(), cr.size(), MSG_NOSIGNAL);
                    if (TakeAnswer(fd, 500)) {
                        ::send(fd, cn.data(), cn.size(), MSG_NOSIGNAL);
                        TakeAnswer(fd, 500);
                    }
                    break;
                default:  // the CR alone
                    ::send(fd, cr.data(), cr.size(), MSG_NOSIGNAL);
                    break;
                }
                ::close(fd);
                ++cycles;
            }
        });
    // The crowd under way: every client has cycled a few times (bounded).
    const auto begun = std::chrono::steady_clock::now();
    while (cycles < 3L * clients && std::chrono::steady_clock::now() - begun < std::chrono::seconds(seconds))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));   // between two looks
    long long worst = 0;
    int served = 0, attempts = 0;
    bool failed = false;
    std::string refusal = "none";
    while (std::chrono::steady_clock::now() - begun < std::chrono::seconds(seconds)) {
        const auto asked = std::chrono::steady_clock::now();
        SIdentifyResponse id;
        for (;;) {
            CMmsClient c;
            ++attempts;
            if (Connect(c, o) == 0 && Identify(c, id)) {
                c.Release();
                break;
            }
            refusal = c.LastError();
            if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(seconds)) {
                std::printf("well-behaved client not associated within %d s: %s\n", seconds, c.LastError().c_str());
                failed = true;
                break;
            }
            // A well-behaved client tries again after a pause, not at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
        }
        worst = std::max<long long>(worst, std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - asked).count());
        if (failed) break;
        ++served;
    }
    stop = true;
    for (auto& t : threads) t.join();
    std::printf("crowd cycles: %ld\n", cycles.load());
    std::printf("last refusal: %s\n", refusal.c_str());
    std::printf("well-behaved clients: %d served in %d attempts, the longest took %lld ms\n", served, attempts,
                worst);
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: daru-mms-probe -a address -p port [-b bind] [-t answer-ms] "
                         "session <dom/item> | fifth | silent <n> | abort | read <dom/item> |\n"
                         "       leaves <dom/item>... | hold |\n"
                         "       flood <dom/item> <n> | stall <dom/item> <n> | unread <dom/item> <s> | churn <n> <count> |\n"
                         "       crowd <n> <s> | beside <dom/item> <names> <s>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    SOptions o;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        const std::string opt = argv[i];
        if (opt == "-a") o.address = argv[i + 1];
        else if (opt == "-p") o.port = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
        else if (opt == "-b") o.bind = argv[i + 1];
        else if (opt == "-t") o.timeoutMs = std::atoi(argv[i + 1]);
        else return Usage();
    }
    if (i >= argc) return Usage();
    const std::string cmd = argv[i++];
    const std::vector<std::string> args(argv + i, argv + argc);
    int rc = 2;
    if (cmd == "session" && args.size() == 1) rc = Session(o, args[0]);
    else if (cmd == "fifth" && args.empty()) rc = Fifth(o);
    else if (cmd == "silent" && args.size() == 1) rc = Silent(o, std::atoi(args[0].c_str()));
    else if (cmd == "abort" && args.empty()) rc = Abort(o);
    else if (cmd == "read" && args.size() == 1) rc = ReadOnce(o, args[0]);
    else if (cmd == "leaves" && !args.empty()) rc = Leaves(o, args);
    else if (cmd == "hold" && args.empty()) rc = Hold(o);
    else if (cmd == "stall" && args.size() == 2) rc = Stall(o, args[0], std::atoi(args[1].c_str()));
    else if (cmd == "churn" && args.size() == 2) rc = Churn(o, std::atoi(args[0].c_str()), std::atoi(args[1].c_str()));
    else if (cmd == "crowd" && args.size() == 2) rc = Crowd(o, std::atoi(args[0].c_str()), std::atoi(args[1].c_str()));
    else if (cmd == "unread" && args.size() == 2) rc = Unread(o, args[0], std::atoi(args[1].c_str()));
    else if (cmd == "beside" && args.size() == 3)
        rc = Beside(o, args[0], std::atoi(args[1].c_str()), std::atoi(args[2].c_str()));
    else if (cmd == "flood" && args.size() == 2) rc = Flood(o, args[0], std::atoi(args[1].c_str()));
    else return Usage();
    std::fflush(stdout);
    return rc;
}
