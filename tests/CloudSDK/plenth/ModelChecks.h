// Table-driven checks every record and result class passes: a fixture with
// every member present read and written back, and a reply read with its result
// element as the root and as a child of it.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ModelFixture.h"

namespace plenth_test {

template <typename Record>
void CheckRecordRoundTrip() {
  const Zyl::Plenth::Model::ClassInfo& info = Record::Info();
  const Fixture f = MakeFixture(info, "L");
  EXPECT_FALSE(f.query.empty()) << info.name;
  const Zyl::Utils::Xml::XmlDocument doc = ParseXml("<E>" + f.xml + "</E>");
  const Record record(doc.GetRootElement());
  std::ostringstream out;
  record.OutputToStream(out, "L");
  EXPECT_EQ(f.values, Dump(info, &record)) << info.name;
  EXPECT_EQ(f.query, PythonParse(out.str())) << info.name << ": " << out.str();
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

#define PLENTH_CHECK_RECORD(CLASS) plenth_test::CheckRecordRoundTrip<CLASS>();
#define PLENTH_CHECK_RESULT(CLASS) plenth_test::CheckResultReplies<CLASS>();
