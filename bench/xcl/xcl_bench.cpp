// Benchmarks of the XML document library on a generated SCL document of about
// 10 MB: XML read and write, Dcl read and write and the SHA-1 digest, each
// beside a peer on the same bytes (libxml2's parser, OpenSSL's SHA-1).
// Goals: XML read within 2 times libxml2, Dcl read at least 3 times faster
// than XML read, SHA-1 within 1.5 times OpenSSL. Never run by ctest.
// The reads run twice: argument 1 with the per-document node pools (what the
// library does), argument 0 with one heap allocation per node, for comparison.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <openssl/sha.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "CDocument.h"
#include "CNodePool.h"
#include "CStringIdConverter.h"
#include "IStringTableProvider.h"
#include "SchemaFactory.h"
#include "Sha1.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

// An SCL document of IEDs with logical devices, logical nodes and data
// instances, and the data type templates they use.
std::string MakeScl(std::size_t targetBytes)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                    "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" version=\"2007\" revision=\"B\">\r\n"
                    "   <Header id=\"Benchmark\" toolID=\"xcl_bench\"/>\r\n";
    std::string templates = "   <DataTypeTemplates>\r\n";
    for (int t = 0; t < 50; ++t) {
        templates += "      <LNodeType id=\"LNT_" + std::to_string(t) + "\" lnClass=\"GGIO\">\r\n";
        for (int d = 0; d < 10; ++d) {
            templates += "         <DO name=\"Ind" + std::to_string(d) + "\" type=\"SPS_" + std::to_string(d) + "\"/>\r\n";
        }
        templates += "      </LNodeType>\r\n";
    }
    templates += "   </DataTypeTemplates>\r\n</SCL>\r\n";
    for (int ied = 0; s.size() + templates.size() < targetBytes; ++ied) {
        s += "   <IED name=\"IED_" + std::to_string(ied) + "\" type=\"Relay\" manufacturer=\"Maker\">\r\n"
             "      <AccessPoint name=\"S1\">\r\n         <Server>\r\n";
        for (int ld = 0; ld < 4; ++ld) {
            s += "            <LDevice inst=\"LD" + std::to_string(ld) + "\">\r\n"
                 "               <LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"LNT_0\"/>\r\n";
            for (int ln = 1; ln <= 10; ++ln) {
                s += "               <LN prefix=\"P\" lnClass=\"GGIO\" inst=\"" + std::to_string(ln) +
                     "\" lnType=\"LNT_" + std::to_string(ln % 50) + "\" desc=\"Generic input &amp; output " +
                     std::to_string(ln) + "\">\r\n";
                for (int d = 0; d < 3; ++d) {
                    s += "                  <DOI name=\"Ind" + std::to_string(d) + "\"><DAI name=\"stVal\"><Val>" +
                         std::to_string(ied * 1000 + ln * 10 + d) + "</Val></DAI></DOI>\r\n";
                }
                s += "               </LN>\r\n";
            }
            s += "            </LDevice>\r\n";
        }
        s += "         </Server>\r\n      </AccessPoint>\r\n   </IED>\r\n";
    }
    return s + templates;
}

struct tFixture {
    std::string xml;
    std::string dclPath;
    tFixture()
    {
        InstallSchemaElementFactory();
        CStringIdConverter::GetInstance()->SetStringTableProvider(&CAddOnStringTable::GetInstance());
        xml = MakeScl(10u << 20);
        dclPath = (std::filesystem::temp_directory_path() / "xcl_bench.dcl").string();
        CDocument doc;
        if (doc.ReadXmlString(xml) != 0 || doc.WriteDclFile(dclPath) != 0) {
            std::fprintf(stderr, "benchmark document could not be prepared\n");
        }
    }
};

tFixture& Data()
{
    static tFixture f;
    return f;
}

// Argument 1: nodes from the document's pool; 0: one heap allocation per node.
void UseNodePools(benchmark::State& state)
{
    CNodePool::SetEnabled(state.range(0) != 0);
    state.SetLabel(state.range(0) != 0 ? "node pool" : "heap nodes");
}

void BM_XmlRead(benchmark::State& state)
{
    UseNodePools(state);
    for (auto _ : state) {
        CDocument doc;
        benchmark::DoNotOptimize(doc.ReadXmlString(Data().xml));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Data().xml.size()));
}

void BM_LibXml2Read(benchmark::State& state)
{
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(Data().xml.data(), static_cast<int>(Data().xml.size()), "bench.xml", nullptr,
                                      XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Data().xml.size()));
}

void BM_XmlWrite(benchmark::State& state)
{
    CDocument doc;
    doc.ReadXmlString(Data().xml);
    for (auto _ : state) {
        std::string out;
        benchmark::DoNotOptimize(doc.WriteXmlString(out));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Data().xml.size()));
}

void BM_DclRead(benchmark::State& state)
{
    UseNodePools(state);
    for (auto _ : state) {
        CDocument doc;
        benchmark::DoNotOptimize(doc.ReadDclFile(Data().dclPath));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(Data().dclPath)));
}

void BM_DclWrite(benchmark::State& state)
{
    CDocument doc;
    doc.ReadXmlString(Data().xml);
    const std::string path = Data().dclPath + ".out";
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.WriteDclFile(path));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void BM_Sha1(benchmark::State& state)
{
    std::uint8_t digest[20];
    for (auto _ : state) {
        tSha1Context c;
        Sha1Init(&c);
        Sha1Update(&c, Data().xml.data(), Data().xml.size());
        Sha1Final(&c, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Data().xml.size()));
}

void BM_OpenSslSha1(benchmark::State& state)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    for (auto _ : state) {
        SHA1(reinterpret_cast<const unsigned char*>(Data().xml.data()), Data().xml.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Data().xml.size()));
}

}  // namespace

BENCHMARK(BM_XmlRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibXml2Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DclRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DclWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslSha1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
