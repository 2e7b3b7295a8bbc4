// mmsclient: a small command-line MMS client for people and system tests.
//
//   mmsclient [-a address] [-p port] [-t tpdu-size] [-b bind-address]
//             [--tsel hex] [--ssel hex] [--psel hex] [--ap-title arcs] [--ae-qualifier n] <command> [arguments]
//
//   The called address: the server's transport, session and presentation
//   selectors (hexadecimal, "" for none; defaults 0001, 0001, 00000001) and
//   its AP title (arcs separated by commas, as SCL writes OSI-AP-Title) and
//   AE qualifier (none by default).
//
//   associate                         the server's address as it answers: responding AP title,
//                                     AE qualifier and selectors
//   identify                          vendor, model and revision
//   browse [domain]                   domains, or the variables, data sets and journals of one
//   read <dom/item>                   value of a variable ("$" paths allowed)
//   element <dom/item> <index> [comp] one element of an array (alternate access by index),
//                                     or a component of that element
//   range <dom/item> <low> <count>    count elements of an array from low on (index range)
//   readset <dom/name>                values of the members of a data set (named variable list)
//   define <dom/name> <dom/item>...   defines a data set of the members given
//   delete <dom/name>                 deletes a data set
//   attributes <dom/item>             type description of a variable
//   write <dom/item> <type:value>     type is bool, int, uint, float, str, ostr (hex), bits:<n> (hex),
//                                     av:<i>,<f> (an AnalogueValue)
//   report <dom/rcb> [seconds] [attr=type:value...]
//                                     writes the attributes given (EntryID, BufTm, ...), then enables
//                                     the report control block (RptEna) and prints its reports
//   control <dom/ctl> <type:value>    operates a control (writes ctl$Oper) and prints the answer
//   session                           one association for the commands read from standard input,
//                                     one a line (see SessionHelp); reports are printed as they come
//   dir [path]                        file directory
//   get <remote> <local>              copies a file
//
// Exit code 0 on success, 1 on a failed service, 2 on bad usage.
#include "BerValues.h"
#include "CMmsClient.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

using namespace MmsKit;
using namespace MmsKit::Mms;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: mmsclient [-a address] [-p port] [-t tpdu] [-b bind] [--tsel hex] [--ssel hex]\n"
                 "                 [--psel hex] [--ap-title arcs] [--ae-qualifier n] <command> [args]\n"
                 "commands: associate | identify | browse [domain] | read <dom/item> | attributes <dom/item>\n"
                 "          element <dom/item> <index> [component] | range <dom/item> <low> <count>\n"
                 "          readset <dom/name> | define <dom/name> <dom/item>... | delete <dom/name>\n"
                 "          write <dom/item> <type:value> | report <dom/rcb> [seconds] [attr=type:value...]\n"
                 "          control <dom/ctl> <type:value> | session | dir [path] | get <remote> <local>\n"
                 "values: bool:, int:, uint:, float:, ana: (AnalogueValue {i, f}), av:<i>,<f>, str:, ostr:<hex>,\n"
                 "        bits:<n>:<hex>\n");
    return 2;
}

bool ParseName(const std::string& text, SObjectName& n)
{
    if (text.empty()) return false;
    if (text[0] == '@') {
        n = {Mms::Scope::Aa, "", text.substr(1)};
        return true;
    }
    std::size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    if (slash == 0) n = {Mms::Scope::Vmd, "", text.substr(1)};
    else n = {Mms::Scope::Domain, text.substr(0, slash), text.substr(slash + 1)};
    return !n.item.empty();
}

bool ParseHex(const std::string& hex, std::vector<std::uint8_t>& out)
{
    if (hex.size() % 2) return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        std::string b = hex.substr(i, 2);
        long v = std::strtol(b.c_str(), &end, 16);
        if (*end) return false;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

bool ParseValue(const std::string& text, SMmsData& d)
{
    std::size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    std::string type = text.substr(0, colon), v = text.substr(colon + 1);
    char* end = nullptr;
    if (type == "bool") {
        if (v != "true" && v != "false") return false;
        d = SMmsData::Bool(v == "true");
    } else if (type == "int") {
        d = SMmsData::Int(std::strtoll(v.c_str(), &end, 0));
        return *end == 0 && !v.empty();
    } else if (type == "uint") {
        d = SMmsData::Uint(std::strtoull(v.c_str(), &end, 0));
        return *end == 0 && !v.empty();
    } else if (type == "float") {
        d = SMmsData::Float(std::strtof(v.c_str(), &end));
        return *end == 0 && !v.empty();
    } else if (type == "ana") {
        // An AnalogueValue {i, f} (the ctlVal of an APC): the value in f,
        // rounded in i.
        const float f = std::strtof(v.c_str(), &end);
        d = SMmsData::Struct({SMmsData::Int(std::llround(f)), SMmsData::Float(f)});
        return *end == 0 && !v.empty();
    } else if (type == "av") {
        // An AnalogueValue {i, f}: "av:<i>,<f>".
        const std::size_t comma = v.find(',');
        if (comma == std::string::npos) return false;
        const std::string i = v.substr(0, comma), f = v.substr(comma + 1);
        const long long iv = std::strtoll(i.c_str(), &end, 0);
        if (i.empty() || *end) return false;
        const float fv = std::strtof(f.c_str(), &end);
        if (f.empty() || *end) return false;
        d = SMmsData::Struct({SMmsData::Int(iv), SMmsData::Float(fv)});
    } else if (type == "str") {
        d = SMmsData::Text(v);
    } else if (type == "ostr") {
        d.kind = DataKind::OctetString;
        return ParseHex(v, d.bytes);
    } else if (type == "bits") {
        std::size_t c2 = v.find(':');
        if (c2 == std::string::npos) return false;
        std::vector<std::uint8_t> bytes;
        const std::string count = v.substr(0, c2);  // end points into it
        std::size_t n = std::strtoul(count.c_str(), &end, 10);
        if (count.empty() || *end || !ParseHex(v.substr(c2 + 1), bytes) || bytes.size() * 8 < n) return false;
        d = SMmsData::Bits(bytes, n);
    } else {
        return false;
    }
    return true;
}

std::string FormatType(const STypeSpec& t, int indent)
{
    static const char* names[] = {"?", "array", "structure", "boolean", "bit-string", "integer", "unsigned",
                                  "float", "?", "octet-string", "visible-string", "?", "binary-time", "?", "?",
                                  "?", "mms-string", "utc-time"};
    std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
    std::string s = t.kind >= 0 && t.kind <= 17 ? names[t.kind] : "?";
    if (t.kind == 4 || t.kind == 5 || t.kind == 6 || t.kind == 9 || t.kind == 10 || t.kind == 16 || t.kind == 1)
        s += t.size < 0 ? "(up to " + std::to_string(-t.size) + ")" : "(" + std::to_string(t.size) + ")";
    s += "\n";
    for (std::size_t i = 0; i < t.children.size(); ++i) {
        s += pad + "  " + (i < t.names.size() ? t.names[i] : std::string()) + ": " +
             FormatType(t.children[i], indent + 1);
    }
    return s;
}

void PrintReport(const SInformationReport& r)
{
    std::printf("report %s:", r.access.isListName ? r.access.listName.Text().c_str() : "(variables)");
    for (const SAccessResult& a : r.results)
        std::printf(" %s", a.success ? FormatData(a.data).c_str() : ("error " + std::to_string(a.error)).c_str());
    std::printf("\n");
    std::fflush(stdout);
}

int Failed(const Client::CMmsClient& c, const char* what)
{
    if (c.LastDisconnectReason() >= 0)
        std::fprintf(stderr, "%s failed: %s, reason %d\n", what, c.LastError().c_str(), c.LastDisconnectReason());
    else
        std::fprintf(stderr, "%s failed: %s\n", what, c.LastError().c_str());
    return 1;
}

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    char b[3];
    for (std::uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X", v);
        text += b;
    }
    return text;
}

// "1,3,9999,33" into object identifier contents.
bool ParseApTitle(const std::string& text, std::vector<std::uint8_t>& out)
{
    std::vector<std::uint32_t> arcs;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string arc = text.substr(at, comma - at);
        char* end = nullptr;
        const unsigned long v = std::strtoul(arc.c_str(), &end, 10);
        if (arc.empty() || *end != 0 || v > 0xFFFFFFFFul) return false;
        arcs.push_back(static_cast<std::uint32_t>(v));
        at = comma + 1;
    }
    return EncodeObjectIdentifier(arcs, out);
}

void PrintAddress(const Iso::IsoAddress& a)
{
    std::vector<std::uint32_t> arcs;
    std::string title = "none";
    if (!a.ae.apTitle.empty() && DecodeObjectIdentifier(a.ae.apTitle, arcs) == BerStatus::Ok) {
        title.clear();
        for (std::uint32_t arc : arcs) title += (title.empty() ? "" : ",") + std::to_string(arc);
    }
    std::printf("responding AP title: %s\n", title.c_str());
    std::printf("responding AE qualifier: %s\n", a.ae.aeQualifier ? std::to_string(*a.ae.aeQualifier).c_str() : "none");
    std::printf("responding PSEL: %s\n", Hex(a.psel).c_str());
    std::printf("responding SSEL: %s\n", Hex(a.ssel).c_str());
    std::printf("responding TSEL: %s\n", Hex(a.tsel).c_str());
}

// The parameters of a control service beside ctlVal.
struct SControlOptions {
    std::uint64_t ctlNum = 1;
    std::string orIdent = "mmsclient";
    bool test = false;
};

// name$Oper, $SBOw ::= {ctlVal, origin {orCat, orIdent}, ctlNum, T, Test, Check};
// $Cancel has no Check.
SMmsData ControlValue(const SMmsData& ctlVal, const SControlOptions& o, bool withCheck)
{
    SMmsData origin = SMmsData::Struct({SMmsData::Int(3), SMmsData{}});
    origin.children[1].kind = DataKind::OctetString;
    origin.children[1].bytes.assign(o.orIdent.begin(), o.orIdent.end());
    SMmsData t;
    t.kind = DataKind::UtcTime;
    t.utc.seconds = static_cast<std::uint32_t>(std::time(nullptr));
    SMmsData value = SMmsData::Struct({ctlVal, origin, SMmsData::Uint(o.ctlNum), t, SMmsData::Bool(o.test)});
    if (withCheck) value.children.push_back(SMmsData::Bits({0x00}, 2));
    return value;
}

// Writes one variable and prints "<name>: ok" or its data access error; 1
// for a failed write.
int WriteAndPrint(Client::CMmsClient& c, const SObjectName& name, const SMmsData& value)
{
    SWriteResult w;
    if (c.Write(name, value, w) != 0) return Failed(c, "write");
    if (w.success) std::printf("%s: ok\n", name.Text().c_str());
    else std::printf("%s: data access error %d\n", name.Text().c_str(), w.error);
    return w.success ? 0 : 1;
}

int ReadAndPrint(Client::CMmsClient& c, const std::string& text, const SObjectName& name)
{
    SAccessResult r;
    if (c.Read(name, r) != 0) return Failed(c, "read");
    if (r.success) std::printf("%s = %s\n", text.c_str(), FormatData(r.data).c_str());
    else std::printf("%s: data access error %d\n", text.c_str(), r.error);
    return r.success ? 0 : 1;
}

const char* SessionHelp()
{
    return "session commands, one a line:\n"
           "  read <dom/item> | write <dom/item> <type:value>\n"
           "  select <dom/ctl>                                 reads ctl$SBO\n"
           "  oper|sbow|cancel <dom/ctl> <type:value> [ctlNum=N] [orIdent=TEXT] [test]\n"
           "                                                   writes ctl$Oper, ctl$SBOw or ctl$Cancel\n"
           "  wait <ms>                                        prints the reports that come meanwhile\n"
           "  quit\n"
           "each command ends with the line \"done <command>\"\n";
}

// Runs the commands of standard input on one association.
int Session(Client::CMmsClient& c)
{
    char line[1024];
    int rc = 0;
    while (c.Connected() && std::fgets(line, sizeof line, stdin) != nullptr) {
        std::vector<std::string> w;
        for (char* p = std::strtok(line, " \t\r\n"); p != nullptr; p = std::strtok(nullptr, " \t\r\n")) w.emplace_back(p);
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "quit") break;
        SObjectName name;
        const bool named = w.size() >= 2 && ParseName(w[1], name);
        SMmsData value;
        if (w[0] == "read" && named && w.size() == 2) {
            ReadAndPrint(c, w[1], name);
        } else if (w[0] == "select" && named && w.size() == 2) {
            name.item += "$SBO";
            ReadAndPrint(c, name.Text(), name);
        } else if (w[0] == "write" && named && w.size() == 3 && ParseValue(w[2], value)) {
            WriteAndPrint(c, name, value);
        } else if ((w[0] == "oper" || w[0] == "sbow" || w[0] == "cancel") && named && w.size() >= 3 &&
                   ParseValue(w[2], value)) {
            SControlOptions o;
            bool good = true;
            for (std::size_t k = 3; k < w.size(); ++k) {
                if (w[k].rfind("ctlNum=", 0) == 0) o.ctlNum = std::strtoull(w[k].c_str() + 7, nullptr, 10);
                else if (w[k].rfind("orIdent=", 0) == 0) o.orIdent = w[k].substr(8);
                else if (w[k] == "test") o.test = true;
                else good = false;
            }
            if (!good) {
                std::printf("bad options: %s", SessionHelp());
            } else {
                name.item += w[0] == "oper" ? "$Oper" : w[0] == "sbow" ? "$SBOw" : "$Cancel";
                WriteAndPrint(c, name, ControlValue(value, o, w[0] != "cancel"));
            }
        } else if (w[0] == "wait" && w.size() == 2) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(w[1].c_str()));
            while (std::chrono::steady_clock::now() < end && c.Connected()) c.WaitReport(50);
        } else {
            std::printf("unknown: %s", SessionHelp());
            rc = 2;
        }
        std::printf("done %s\n", w[0].c_str());
    }
    if (!c.Connected()) {
        std::printf("association lost\n");
        return 1;
    }
    return rc;
}

// A refused confirmed service: its error class and code on standard output
// (scripts read them), the client's text on standard error.
int Refused(const Client::CMmsClient& c, const char* what)
{
    const SServiceError& e = c.LastServiceError();
    std::printf("%s: service error class %d code %d\n", what, e.errorClass, e.code);
    return Failed(c, what);
}

bool ParseNumber(const std::string& text, std::uint32_t& out)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || v > 0xFFFFFFFFul) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

void PrintResult(const std::string& label, const SAccessResult& r, int& rc)
{
    if (r.success) {
        std::printf("%s = %s\n", label.c_str(), FormatData(r.data).c_str());
    } else {
        std::printf("%s: data access error %d\n", label.c_str(), r.error);
        rc = 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Every line reaches a pipe at once: scripts act on "enabled" while the
    // client still waits for reports.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string address = "127.0.0.1", bind;
    std::uint16_t port = 102;
    Client::SClientConfig cfg;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i += 2) {
        if (i + 1 >= argc) return Usage();
        std::string opt = argv[i], val = argv[i + 1];
        if (opt == "-a") address = val;
        else if (opt == "-p") port = static_cast<std::uint16_t>(std::atoi(val.c_str()));
        else if (opt == "-t") cfg.tpduSize = static_cast<std::uint32_t>(std::atoi(val.c_str()));
        else if (opt == "-b") bind = val;
        else if (opt == "--tsel" || opt == "--ssel" || opt == "--psel") {
            std::vector<std::uint8_t>& sel = opt == "--tsel"   ? cfg.remote.tsel
                                             : opt == "--ssel" ? cfg.remote.ssel
                                                               : cfg.remote.psel;
            sel.clear();
            if (!ParseHex(val, sel) || sel.size() > 16) return Usage();
        } else if (opt == "--ap-title") {
            if (!ParseApTitle(val, cfg.remote.ae.apTitle)) return Usage();
        } else if (opt == "--ae-qualifier") {
            char* end = nullptr;
            const long long q = std::strtoll(val.c_str(), &end, 10);
            if (val.empty() || *end != 0) return Usage();
            cfg.remote.ae.aeQualifier = q;
        } else return Usage();
    }
    if (i >= argc) return Usage();
    std::string cmd = argv[i++];
    std::vector<std::string> args(argv + i, argv + argc);

    Client::CMmsClient c(cfg);
    c.OnReport(PrintReport);
    if (c.Connect(address, port, bind) != 0) return Failed(c, "associate");

    int rc = 0;
    SObjectName name;
    if (cmd == "associate") {
        PrintAddress(c.Responding());
    } else if (cmd == "identify") {
        SIdentifyResponse id;
        if (c.Identify(id) != 0) return Failed(c, "identify");
        std::printf("vendor: %s\nmodel: %s\nrevision: %s\n", id.vendor.c_str(), id.model.c_str(), id.revision.c_str());
    } else if (cmd == "browse") {
        std::vector<std::string> names;
        if (args.empty()) {
            if (c.GetAllNames({ObjectClass::kDomain, Mms::Scope::Vmd, {}, {}}, names) != 0) return Failed(c, "browse");
            for (const auto& n : names) std::printf("domain %s\n", n.c_str());
            if (c.GetAllNames({ObjectClass::kNamedVariable, Mms::Scope::Vmd, {}, {}}, names) != 0)
                return Failed(c, "browse");
            for (const auto& n : names) std::printf("variable /%s\n", n.c_str());
        } else {
            const std::string& d = args[0];
            struct {
                int cls;
                const char* label;
            } kinds[] = {{ObjectClass::kNamedVariable, "variable"},
                         {ObjectClass::kNamedVariableList, "dataset"},
                         {ObjectClass::kJournal, "journal"}};
            for (const auto& k : kinds) {
                if (c.GetAllNames({k.cls, Mms::Scope::Domain, d, {}}, names) != 0) return Failed(c, "browse");
                for (const auto& n : names) std::printf("%s %s/%s\n", k.label, d.c_str(), n.c_str());
            }
        }
    } else if (cmd == "read" && args.size() == 1 && ParseName(args[0], name)) {
        SAccessResult r;
        if (c.Read(name, r) != 0) return Failed(c, "read");
        if (r.success) std::printf("%s = %s\n", args[0].c_str(), FormatData(r.data).c_str());
        else {
            std::printf("%s: data access error %d\n", args[0].c_str(), r.error);
            rc = 1;
        }
    } else if ((cmd == "element" && (args.size() == 2 || args.size() == 3)) || (cmd == "range" && args.size() == 3)) {
        SAccessStep step;
        step.isIndex = true;
        step.isRange = cmd == "range";
        const std::string component = cmd == "element" && args.size() == 3 ? args[2] : std::string();
        if (!ParseName(args[0], name) || !ParseNumber(args[1], step.index) ||
            (step.isRange && !ParseNumber(args[2], step.count)))
            return Usage();
        SReadRequest req;
        SVariableRef ref;
        ref.name = name;
        ref.alternate.push_back(step);
        if (!component.empty()) {
            SAccessStep named;
            named.component = component;
            ref.alternate.push_back(named);
        }
        req.access.variables.push_back(ref);
        SReadResponse resp;
        if (c.Read(req, resp) != 0) return Failed(c, "read");
        if (resp.results.size() != 1) return Failed(c, "read");
        const std::string label = args[0] + (step.isRange ? "[" + args[1] + ".." + std::to_string(step.index + step.count - 1) + "]"
                                                          : "[" + args[1] + "]") +
                                  (component.empty() ? "" : "." + component);
        PrintResult(label, resp.results[0], rc);
    } else if (cmd == "readset" && args.size() == 1 && ParseName(args[0], name)) {
        SReadRequest req;
        req.access.isListName = true;
        req.access.listName = name;
        SReadResponse resp;
        if (c.Read(req, resp) != 0) return Failed(c, "read");
        for (std::size_t m = 0; m < resp.results.size(); ++m)
            PrintResult(args[0] + "[" + std::to_string(m) + "]", resp.results[m], rc);
    } else if (cmd == "define" && args.size() >= 2 && ParseName(args[0], name)) {
        SDefineNvlRequest req;
        req.name = name;
        for (std::size_t m = 1; m < args.size(); ++m) {
            SVariableRef ref;
            if (!ParseName(args[m], ref.name)) return Usage();
            req.variables.push_back(ref);
        }
        if (c.DefineNamedVariableList(req) != 0) return Refused(c, "define");
        std::printf("%s: defined with %zu members\n", args[0].c_str(), req.variables.size());
    } else if (cmd == "delete" && args.size() == 1 && ParseName(args[0], name)) {
        SDeleteNvlRequest req;
        req.names.push_back(name);
        SDeleteNvlResponse resp;
        if (c.DeleteNamedVariableList(req, resp) != 0) return Refused(c, "delete");
        std::printf("%s: matched %u deleted %u\n", args[0].c_str(), resp.matched, resp.deleted);
        if (resp.deleted != 1) rc = 1;
    } else if (cmd == "attributes" && args.size() == 1 && ParseName(args[0], name)) {
        SGetVarAttrResponse a;
        if (c.GetVariableAccessAttributes(name, a) != 0) return Failed(c, "attributes");
        std::printf("%s: %s", args[0].c_str(), FormatType(a.type, 0).c_str());
    } else if ((cmd == "write" || cmd == "control") && args.size() == 2 && ParseName(args[0], name)) {
        SMmsData value;
        if (!ParseValue(args[1], value)) return Usage();
        if (cmd == "control") {
            name.item += "$Oper";
            value = ControlValue(value, SControlOptions{}, true);
        }
        SWriteResult w;
        if (c.Write(name, value, w) != 0) return Failed(c, cmd.c_str());
        if (w.success) std::printf("%s: ok\n", name.Text().c_str());
        else {
            std::printf("%s: data access error %d\n", name.Text().c_str(), w.error);
            rc = 1;
        }
        if (cmd == "control") {
            // LastApplError and CommandTermination come as InformationReports.
            while (c.WaitReport(2000) == 0) {
            }
        }
    } else if (cmd == "session" && args.empty()) {
        rc = Session(c);
    } else if (cmd == "report" && !args.empty() && ParseName(args[0], name)) {
        int seconds = args.size() >= 2 ? std::atoi(args[1].c_str()) : 10;
        // Attributes written first, on the same association (an EntryID to
        // resend after, a BufTm): "Name=type:value".
        for (std::size_t a = 2; a < args.size(); ++a) {
            const std::size_t eq = args[a].find('=');
            SMmsData v;
            if (eq == std::string::npos || !ParseValue(args[a].substr(eq + 1), v)) return Usage();
            SObjectName attr = name;
            attr.item += "$" + args[a].substr(0, eq);
            SWriteResult aw;
            if (c.Write(attr, v, aw) != 0) return Failed(c, "write");
            if (!aw.success) {
                std::printf("%s: data access error %d\n", attr.Text().c_str(), aw.error);
                rc = 1;
            }
        }
        SObjectName ena = name;
        ena.item += "$RptEna";
        SWriteResult w;
        if (c.Write(ena, SMmsData::Bool(true), w) != 0) return Failed(c, "enable report");
        if (!w.success) {
            std::printf("%s: data access error %d\n", ena.Text().c_str(), w.error);
            return 1;
        }
        std::printf("%s enabled, waiting %d s for reports\n", name.Text().c_str(), seconds);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end && c.Connected()) c.WaitReport(200);
    } else if (cmd == "dir" && args.size() <= 1) {
        SFileDirectoryRequest req;
        if (!args.empty()) req.fileSpec = args[0];
        SFileDirectoryResponse d;
        if (c.FileDirectory(req, d) != 0) return Failed(c, "dir");
        for (const auto& e : d.entries) {
            char when[32] = "-";
            if (e.attributes.hasModified) {
                std::time_t t = e.attributes.modified;
                std::tm tm{};
                gmtime_r(&t, &tm);
                std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
            }
            std::printf("%10u  %s  %s\n", e.attributes.size, when, e.fileName.c_str());
        }
    } else if (cmd == "get" && args.size() == 2) {
        std::vector<std::uint8_t> data;
        if (c.GetFile(args[0], data) != 0) return Failed(c, "get");
        std::ofstream out(args[1], std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", args[1].c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", args[1].c_str(), data.size());
    } else {
        c.Abort();
        return Usage();
    }
    if (c.Connected() && c.Release() != 0) c.Abort();
    return rc;
}
