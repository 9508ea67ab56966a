// Parsing and writing a 1 MB JSON reply through JsonValue against plain cJSON,
// and parsing and walking a 1 MB XML reply through XmlDocument against plain
// tinyxml2; prints both time ratios.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <tinyxml2.h>

#include <cstdio>
#include <string>

#include "TimeKeepingReporter.h"
#include "core/json/JsonSerializer.h"
#include "core/xml/XmlSerializer.h"

namespace {

using Zyl::Utils::Json::JsonValue;
using Zyl::Utils::Xml::XmlDocument;
using Zyl::Utils::Xml::XmlNode;

// A reply of about 1 MB with 64-bit ids, strings, doubles and nesting.
const std::string& JsonReply() {
  // The lambda runs once, on the first call, and later calls return the same string.
  static const std::string text = [] {
    std::string t = "{\"Clusters\":[";
    // The size is checked before each element is added, so the text ends a little above 1,000,000
    // bytes and the last element is complete.
    for (int i = 0; t.size() < 1000000; ++i) {
      if (i > 0) t += ',';
      t += "{\"Id\":" + std::to_string(9007199254740993LL + i) + ",\"Name\":\"cluster-" + std::to_string(i) +
           "\",\"Nodes\":" + std::to_string(i % 17) + ",\"Load\":" + std::to_string(i * 0.37) +
           ",\"Tags\":[\"a\\tb\",\"\\u00e9\"],\"Endpoint\":{\"Address\":\"host" + std::to_string(i) +
           ".example\",\"Port\":5439}}";
    }
    return t + "]}";
  }();
  return text;
}

const std::string& XmlReply() {
  static const std::string text = [] {
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DescribeClustersResponse><Clusters>";
    for (int i = 0; t.size() < 1000000; ++i) {
      // The name holds an entity, so a reader has to decode it: element 5 gives "cluster-5 & co".
      t += "<Cluster id=\"" + std::to_string(i) + "\"><Name>cluster-" + std::to_string(i) +
           " &amp; co</Name><Port>5439</Port><Endpoint><Address>host" + std::to_string(i) +
           ".example</Address></Endpoint></Cluster>";
    }
    return t + "</Clusters></DescribeClustersResponse>";
  }();
  return text;
}

void BM_JsonValue(benchmark::State& state) {
  for (auto _ : state) {
    // Each pass builds a new value, so allocating and destroying the tree is part of the time.
    JsonValue value(JsonReply());
    std::string out = value.View().WriteCompact();
    benchmark::DoNotOptimize(out.data());
  }
  // Only the input size counts as processed, although each pass also writes the text out again.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * JsonReply().size()));
}

void BM_PlainCJson(benchmark::State& state) {
  for (auto _ : state) {
    // The last argument rejects text after the JSON value.
    cJSON* root = cJSON_ParseWithOpts(JsonReply().c_str(), nullptr, 1);
    // The unformatted print leaves out whitespace, which makes it the counterpart of WriteCompact.
    char* out = cJSON_PrintUnformatted(root);
    benchmark::DoNotOptimize(out);
    // The printed text is an allocation of its own, separate from the tree, so both have to be
    // released.
    cJSON_free(out);
    cJSON_Delete(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * JsonReply().size()));
}

void BM_XmlDocument(benchmark::State& state) {
  for (auto _ : state) {
    XmlDocument doc = XmlDocument::CreateFromXmlString(XmlReply());
    size_t total = 0;
    // The walk ends on a null node rather than a null pointer.
    for (XmlNode c = doc.GetRootElement().FirstChild("Clusters").FirstChild("Cluster"); !c.IsNull();
         c = c.NextNode("Cluster")) {
      total += c.GetAttributeValue("id").size();
      // The text is decoded by a separate call here, whereas tinyxml2 in the next benchmark
      // decodes entities itself. The summed sizes give each read a result that is used.
      total += Zyl::Utils::Xml::DecodeEscapedXmlText(c.FirstChild("Name").GetText()).size();
      total += c.FirstChild("Endpoint").FirstChild("Address").GetText().size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * XmlReply().size()));
}

// The same walk over tinyxml2 directly, reading texts with its own accessors.
void BM_PlainTinyxml2(benchmark::State& state) {
  for (auto _ : state) {
    // The first argument turns entity processing on, so GetText already returns the decoded name.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    doc.Parse(XmlReply().c_str(), XmlReply().size());
    size_t total = 0;
    // FirstChildElement passes over the XML declaration and lands on the root element.
    for (tinyxml2::XMLElement* c = doc.FirstChildElement()->FirstChildElement("Clusters")->FirstChildElement("Cluster");
         c != nullptr; c = c->NextSiblingElement("Cluster")) {
      // Copying into a std::string makes this side pay for a string per value too.
      total += std::string(c->Attribute("id")).size();
      total += std::string(c->FirstChildElement("Name")->GetText()).size();
      total += std::string(c->FirstChildElement("Endpoint")->FirstChildElement("Address")->GetText()).size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * XmlReply().size()));
}

}  // namespace

int main(int argc, char** argv) {
  // The names given here are looked up again in the pairs below, so they must stay identical.
  benchmark::RegisterBenchmark("sdk/json_value", BM_JsonValue)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sdk/plain_cjson", BM_PlainCJson)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sdk/xml_document", BM_XmlDocument)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sdk/plain_tinyxml2", BM_PlainTinyxml2)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  plenth_bench::TimeKeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Each pair names the wrapper first and the plain library second.
  const char* const pairs[][2] = {{"sdk/json_value", "sdk/plain_cjson"}, {"sdk/xml_document", "sdk/plain_tinyxml2"}};
  reporter.PrintRatios(pairs);
  benchmark::Shutdown();
  return 0;
}
