// Message folders for the manager and source tests.
#pragma once

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "DSITestDriver.h"
#include "TestEnv.h"

namespace dsitest {

struct FixtureMessage {
    int component;
    std::string key;
    int code;
    std::string text;
};

// A message file of the given messages, one package per component in order.
inline std::string MessageFile(const std::vector<FixtureMessage>& in_messages)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Messages>\n";
    int open = -1;
    for (const FixtureMessage& m : in_messages) {
        if (m.component != open) {
            if (open != -1)
                out += "</Package>\n";
            out += "<Package ID=\"" + std::to_string(m.component) + "\" DefaultComponent=\"C" +
                   std::to_string(m.component) + "\">\n";
            open = m.component;
        }
        out += "  <Error Key=\"" + m.key + "\" NativeErrorCode=\"" + std::to_string(m.code) +
               "\">" + m.text + "</Error>\n";
    }
    if (open != -1)
        out += "</Package>\n";
    return out + "</Messages>\n";
}

// Writes <dir>/<locale>/<name>.xml through a new file, so that a reader that
// still has the old one open keeps reading the old text.
inline void PutMessageFile(const std::string& in_dir, const std::string& in_locale,
                           const std::string& in_name,
                           const std::vector<FixtureMessage>& in_messages)
{
    ::mkdir((in_dir + "/" + in_locale).c_str(), 0755);
    const std::string path = in_dir + "/" + in_locale + "/" + in_name + ".xml";
    WriteFile(path + ".new", MessageFile(in_messages));
    std::rename((path + ".new").c_str(), path.c_str());
}

}  // namespace dsitest
