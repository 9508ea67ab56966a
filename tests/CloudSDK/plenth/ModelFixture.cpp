#include "ModelFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/utils/DateTime.h"

namespace plenth_test {

using Zyl::Plenth::Model::ClassInfo;
using Zyl::Plenth::Model::MemberInfo;
using Zyl::Plenth::Model::MemberKind;

namespace {

std::string ListKey(const MemberInfo& m) {
  const char* item = m.locationItemName != nullptr ? m.locationItemName : m.itemName;
  return std::strcmp(item, "member") == 0 ? std::string(m.name) + ".member." : std::string(item) + ".";
}

// A value unique within the fixture: a counter in the kind's text form.
struct Values {
  int next = 1;
  std::string Text() { return "v" + std::to_string(next++) + " a&b"; }
};

void Build(const ClassInfo& info, const std::string& key, const std::string& path, Values& v, Fixture& f, int depth) {
  for (size_t i = 0; i < info.count; ++i) {
    const MemberInfo& m = info.members[i];
    const std::string k = key + "." + m.name, p = path + "." + m.name;
    const std::string open = std::string("<") + m.name + ">", close = std::string("</") + m.name + ">";
    std::string text, written;
    switch (m.kind) {
      case MemberKind::String:
        written = v.Text();
        text = written.substr(0, written.find('&')) + "&amp;b";
        break;
      case MemberKind::Int32:
        text = written = std::to_string(v.next++);
        break;
      case MemberKind::Int64:
        text = written = std::to_string(5000000000LL + v.next++);
        break;
      case MemberKind::Double:
        text = written = std::to_string(v.next++) + ".5";
        break;
      case MemberKind::Bool:
        text = written = (v.next++ % 2) != 0 ? "true" : "false";
        break;
      case MemberKind::Timestamp:
        text = written = "2021-03-" + std::to_string(10 + v.next++ % 18) + "T04:05:06Z";
        break;
      case MemberKind::Enum:
        text = written = m.enumeration->names[v.next++ % m.enumeration->count];
        break;
      case MemberKind::Record: {
        Fixture nested;
        if (depth < 6) Build(m.record(), k, p, v, nested, depth + 1);
        f.xml += open + nested.xml + close;
        if ((m.flags & Zyl::Plenth::Model::MEMBER_NOT_READ) != 0) continue;  // present, never read nor written
        f.query.insert(f.query.end(), nested.query.begin(), nested.query.end());
        f.values.insert(nested.values.begin(), nested.values.end());
        continue;
      }
      case MemberKind::StringList:
      case MemberKind::TimestampList:
      case MemberKind::RecordList: {
        f.xml += open;
        for (int n = 1; n <= 2; ++n) {
          const std::string ik = key + "." + ListKey(m) + std::to_string(n);
          const std::string ip = p + "." + std::to_string(n);
          f.xml += std::string("<") + m.itemName + ">";
          if (m.kind == MemberKind::RecordList) {
            Fixture nested;
            if (depth < 6) Build(m.record(), ik, ip, v, nested, depth + 1);
            f.xml += nested.xml;
            f.query.insert(f.query.end(), nested.query.begin(), nested.query.end());
            f.values.insert(nested.values.begin(), nested.values.end());
          } else {
            // Items are raw element text: no entities, so that read and written agree.
            const std::string item = m.kind == MemberKind::StringList ? "i" + std::to_string(v.next++) + ":x"
                                                                      : "2022-05-0" + std::to_string(n) + "T01:02:03Z";
            f.xml += m.kind == MemberKind::StringList ? item : " " + item + "\n";
            f.query.emplace_back(ik, item);
            f.values[ip] = item;
          }
          f.xml += std::string("</") + m.itemName + ">";
        }
        f.xml += close;
        continue;
      }
    }
    f.xml += open + (m.kind == MemberKind::String ? text : " " + text + "\n") + close;
    f.query.emplace_back(k, written);
    f.values[p] = written;
  }
}

template <typename T>
const T& At(const void* object, int32_t offset) {
  return *reinterpret_cast<const T*>(static_cast<const char*>(object) + offset);
}

void Walk(const ClassInfo& info, const void* object, const std::string& path, std::map<std::string, std::string>& out) {
  for (size_t i = 0; i < info.count; ++i) {
    const MemberInfo& m = info.members[i];
    const std::string p = path + "." + m.name;
    switch (m.kind) {
      case MemberKind::String:
        out[p] = At<std::string>(object, m.offset);
        break;
      case MemberKind::Int32:
        out[p] = std::to_string(At<int32_t>(object, m.offset));
        break;
      case MemberKind::Int64:
        out[p] = std::to_string(At<int64_t>(object, m.offset));
        break;
      case MemberKind::Double: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", At<double>(object, m.offset));
        out[p] = buf;
        break;
      }
      case MemberKind::Bool:
        out[p] = At<bool>(object, m.offset) ? "true" : "false";
        break;
      case MemberKind::Timestamp:
        out[p] = At<Zyl::Utils::DateTime>(object, m.offset).ToGmtString(Zyl::Utils::DateFormat::ISO_8601);
        break;
      case MemberKind::Enum: {
        int32_t value;
        std::memcpy(&value, static_cast<const char*>(object) + m.offset, sizeof value);
        out[p] = Zyl::Plenth::Model::EnumNameForValue(*m.enumeration, value);
        break;
      }
      case MemberKind::Record:
        if ((m.flags & Zyl::Plenth::Model::MEMBER_NOT_READ) == 0)
          Walk(m.record(), static_cast<const char*>(object) + m.offset, p, out);
        break;
      case MemberKind::StringList: {
        const auto& items = At<std::vector<std::string>>(object, m.offset);
        for (size_t n = 0; n < items.size(); ++n) out[p + "." + std::to_string(n + 1)] = items[n];
        break;
      }
      case MemberKind::TimestampList: {
        const auto& items = At<std::vector<Zyl::Utils::DateTime>>(object, m.offset);
        for (size_t n = 0; n < items.size(); ++n)
          out[p + "." + std::to_string(n + 1)] = items[n].ToGmtString(Zyl::Utils::DateFormat::ISO_8601);
        break;
      }
      case MemberKind::RecordList: {
        const ClassInfo& nested = m.record();
        const void* list = static_cast<const char*>(object) + m.offset;
        for (size_t n = 0; n < nested.listSize(list); ++n)
          Walk(nested, nested.listAt(list, n), p + "." + std::to_string(n + 1), out);
        break;
      }
    }
  }
}

}  // namespace

Fixture MakeFixture(const ClassInfo& info, const std::string& location) {
  Fixture f;
  Values v;
  Build(info, location, "", v, f, 0);
  return f;
}

std::map<std::string, std::string> Dump(const ClassInfo& info, const void* object) {
  std::map<std::string, std::string> out;
  Walk(info, object, "", out);
  return out;
}

std::vector<std::vector<std::pair<std::string, std::string>>> PythonParse(const std::vector<std::string>& queries) {
  std::vector<std::vector<std::pair<std::string, std::string>>> result;
  const char* root = std::getenv("PLENTH_TEST_TMPROOT");
  const std::string name = std::string(root != nullptr ? root : "/tmp") + "/plenth-query-XXXXXX";
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    ADD_FAILURE() << "no temporary file";
    return result;
  }
  close(fd);
  {
    // Query texts hold no line breaks: the writers percent-encode them.
    std::ofstream file(path.data(), std::ios::binary);
    for (const std::string& q : queries) file << q << '\n';
  }
  // Per query its pairs, a line each with key and value split by a tab, then an empty line.
  const std::string command = std::string(
                                  "python3 -c 'import sys, urllib.parse\n"
                                  "for q in open(sys.argv[1], encoding=\"utf-8\").read().split(\"\\n\")[:-1]:\n"
                                  "    for k, v in urllib.parse.parse_qsl(q, keep_blank_values=True, "
                                  "strict_parsing=True):\n"
                                  "        print(k + \"\\t\" + v)\n"
                                  "    print()' ") +
                              path.data();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "python3 did not start";
    unlink(path.data());
    return result;
  }
  std::string out;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  EXPECT_EQ(0, pclose(pipe));
  unlink(path.data());
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    start = end == std::string::npos ? out.size() : end + 1;
    if (line.empty()) {
      result.push_back(std::move(pairs));
      pairs.clear();
      continue;
    }
    const size_t tab = line.find('\t');
    pairs.emplace_back(line.substr(0, tab), tab == std::string::npos ? std::string() : line.substr(tab + 1));
  }
  return result;
}

Zyl::Utils::Xml::XmlDocument ParseXml(const std::string& xml) {
  Zyl::Utils::Xml::XmlDocument doc = Zyl::Utils::Xml::XmlDocument::CreateFromXmlString(xml);
  EXPECT_TRUE(doc.WasParseSuccessful()) << xml;
  return doc;
}

}  // namespace plenth_test
