// Fixture replies built from the member tables: every member of a class
// present with a value of its own, and the checks that the readers took each
// value and the writers gave it back under its key.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/xml/XmlSerializer.h"
#include "plenth/model/ModelCore.h"

namespace plenth_test {

struct Fixture {
  std::string xml;                                         // the members' elements, without the class element
  std::vector<std::pair<std::string, std::string>> query;  // key and value the location writer must give
  std::map<std::string, std::string> values;               // member path and the value read into it
};

// Two items per list, nested records to the depth the tables have.
Fixture MakeFixture(const Zyl::Plenth::Model::ClassInfo& info, const std::string& location);

// The members of an object as paths and values, walked over its table.
std::map<std::string, std::string> Dump(const Zyl::Plenth::Model::ClassInfo& info, const void* object);

// Query texts, each split into its pairs by Python's urllib.parse (strict parsing).
std::vector<std::vector<std::pair<std::string, std::string>>> PythonParse(const std::vector<std::string>& queries);

Zyl::Utils::Xml::XmlDocument ParseXml(const std::string& xml);

}  // namespace plenth_test
