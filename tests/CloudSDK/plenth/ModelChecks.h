// Table-driven checks every record and result class passes: a fixture with
// every member present read and written back, and a reply read with its result
// element as the root and as a child of it.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ModelFixture.h"

namespace plenth_test {

const std::string VERSION = "Version=2012-12-01";

// A record's query text under a location, or under an indexed location.
template <typename Record>
std::string Written(const Record& r, const char* location) {
  std::ostringstream out;
  r.OutputToStream(out, location);
  return out.str();
}

template <typename Record>
std::string Written(const Record& r, const char* location, unsigned index) {
  std::ostringstream out;
  r.OutputToStream(out, location, index, "");
  return out.str();
}

// A result read from a reply document.
template <typename Result>
Result Read(const std::string& xml) {
  return Result(Zyl::OrvaneWebServiceResult<Zyl::Utils::Xml::XmlDocument>(ParseXml(xml), {}));
}

// Records are read and written one by one, and their query texts parsed by one
// Python run at the end.
class RecordChecks {
 public:
  template <typename Record>
  void Add() {
    const Zyl::Plenth::Model::ClassInfo& info = Record::Info();
    Fixture f = MakeFixture(info, "L");
    EXPECT_FALSE(f.query.empty()) << info.name;
    const Zyl::Utils::Xml::XmlDocument doc = ParseXml("<E>" + f.xml + "</E>");
    const Record record(doc.GetRootElement());
    std::ostringstream out;
    record.OutputToStream(out, "L");
    EXPECT_EQ(f.values, Dump(info, &record)) << info.name;
    // Every pair ends in "&"; strict parsing takes the text without the last one.
    std::string text = out.str();
    if (text.empty() || text.back() != '&') {
      ADD_FAILURE() << info.name << ": " << text;
      return;
    }
    text.pop_back();
    names_.push_back(info.name);
    texts_.push_back(text);
    expected_.push_back(std::move(f.query));
  }

  void Run() {
    const auto parsed = PythonParse(texts_);
    ASSERT_EQ(texts_.size(), parsed.size());
    for (size_t i = 0; i < texts_.size(); ++i) EXPECT_EQ(expected_[i], parsed[i]) << names_[i] << ": " << texts_[i];
  }

 private:
  std::vector<std::string> names_, texts_;
  std::vector<std::vector<std::pair<std::string, std::string>>> expected_;
};

// The class's members in table order as "Name", "Name/Item" for a list, or
// "Name/Item/LocationItem" for a list whose location-form writer names its
// items apart, against the names written out from the class's own definition:
// the fixtures are built from the same table as the code, so they cannot catch
// a misnamed member.
template <typename Class>
void ExpectMembers(const std::vector<std::string>& names) {
  const Zyl::Plenth::Model::ClassInfo& info = Class::Info();
  std::vector<std::string> actual;
  for (size_t i = 0; i < info.count; ++i) {
    const Zyl::Model::MemberInfo& m = info.members[i];
    std::string name = m.name;
    if (m.itemName != nullptr) name += std::string("/") + m.itemName;
    if (m.locationItemName != nullptr) name += std::string("/") + m.locationItemName;
    actual.push_back(std::move(name));
  }
  EXPECT_EQ(names, actual) << info.name;
}

// A record's names: the members of the result that carries the same ones,
// then the record's own response metadata.
inline std::vector<std::string> WithMetadata(std::vector<std::string> names) {
  names.push_back("ResponseMetadata");
  return names;
}

template <typename Result>
void CheckResultReplies() {
  const Zyl::Plenth::Model::ClassInfo& info = Result::Info();
  const Fixture f = MakeFixture(info, "");
  EXPECT_FALSE(f.values.empty()) << info.name;
  const std::string name = info.name;
  const std::string metadata = "<ResponseMetadata><RequestId>r-" + name + "</RequestId></ResponseMetadata>";
  const std::string replies[] = {
      "<" + name + ">" + f.xml + metadata + "</" + name + ">",
      "<Response><" + name + ">" + f.xml + "</" + name + ">" + metadata + "</Response>",
  };
  for (const std::string& xml : replies) {
    const Result result(Zyl::OrvaneWebServiceResult<Zyl::Utils::Xml::XmlDocument>(ParseXml(xml), {}));
    EXPECT_EQ(f.values, Dump(info, &result)) << xml;
    EXPECT_EQ("r-" + name, result.GetResponseMetadata().GetRequestId()) << xml;
  }
}

}  // namespace plenth_test

#define PLENTH_CHECK_RECORD(CLASS) records.Add<CLASS>();
#define PLENTH_CHECK_RESULT(CLASS) plenth_test::CheckResultReplies<CLASS>();
