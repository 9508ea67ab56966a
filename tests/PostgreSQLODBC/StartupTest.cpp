// Driver start-up through the data-store layer, in a fresh process for each
// case: the probe library is linked into a temporary folder, which then is
// the driver directory, with the driver-ID file (made by the product's
// writer tool) and the driver-wide INI file beside it as the case needs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "TestEnv.h"

namespace {

const char VARIABLE[] = "TALVIK_ORVANEPLENTH_ODBC_INI";
const char LEGACY[] = "TALVIKORVANEPLENTHODBCINI";

void WriteFile(const std::string& in_path, const std::string& in_text)
{
    std::ofstream out(in_path, std::ios::binary | std::ios::trunc);
    out << in_text;
}

std::string ReadFile(const std::string& in_path)
{
    std::ifstream in(in_path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Quote(const std::string& in_text)
{
    std::string q = "'";
    for (char c : in_text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// One driver directory with the probe library in it.
struct DriverDir {
    DriverDir()
    {
        dir = plenth_test::MakeTempDir("pgodrv");
        library = dir + "/liborvaneplenthodbc.so";
        EXPECT_EQ(0, ::symlink(PLENTH_PGO_PROBE_LIBRARY, library.c_str()));
        logs = dir + "/logs";
        EXPECT_EQ(0, plenth_test::RunCommand("mkdir -p " + Quote(logs)));
    }

    // Plain driver-ID XML, enciphered by the writer tool.
    void WriteDid(const std::string& in_values)
    {
        const std::string plain = dir + "/did.xml";
        WriteFile(plain, "<driver-id>" + in_values + "</driver-id>\n");
        ASSERT_EQ(0, plenth_test::RunCommand(std::string(PLENTH_DID_WRITER) + " " + Quote(plain) +
                                             " " + Quote(dir + "/OrvanePlenthODBC.did")));
    }

    // An INI text whose Driver section logs at trace level into the case's
    // folder and finds the message files in the source tree.
    std::string Ini(const std::string& in_level = "6") const
    {
        return "[Driver]\nLogLevel=" + in_level + "\nLogPath=" + logs +
               "\nErrorMessagesPath=" PLENTH_MESSAGES_DIR "\n";
    }

    // Runs start-up with the two variables set as given ("<unset>" unsets).
    std::map<std::string, std::string> Run(const std::string& in_variable = "<unset>",
                                           const std::string& in_legacy = "<unset>")
    {
        std::string cmd = "env -u " + std::string(VARIABLE) + " -u " + LEGACY;
        if (in_variable != "<unset>")
            cmd += " " + std::string(VARIABLE) + "=" + Quote(in_variable);
        if (in_legacy != "<unset>")
            cmd += " " + std::string(LEGACY) + "=" + Quote(in_legacy);
        cmd += " " + std::string(PLENTH_PGO_PROBE_RUNNER) + " " + Quote(library) + " 2>&1";
        std::string out;
        const int rc = plenth_test::RunCommand(cmd, &out);
        EXPECT_EQ(0, rc) << out;
        std::map<std::string, std::string> facts;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const std::string::size_type eq = line.find('=');
            if (eq != std::string::npos)
                facts[line.substr(0, eq)] = line.substr(eq + 1);
        }
        EXPECT_EQ("1", facts["done"]) << out;
        return facts;
    }

    std::string dir;
    std::string library;
    std::string logs;
};

}  // namespace

TEST(PGOStartupTest, WithoutDriverIdFileTheIniBesideTheDriverTakesEffect)
{
    DriverDir d;
    WriteFile(d.dir + "/talvik.orvaneplenthodbc.ini", d.Ini());
    auto f = d.Run();
    EXPECT_EQ(VARIABLE, f["variable"]);
    EXPECT_EQ(LEGACY, f["legacy"]);
    EXPECT_EQ("talvik.orvaneplenthodbc.ini", f["ini"]);
    EXPECT_EQ(VARIABLE, f["store.variable"]);
    EXPECT_EQ("talvik.orvaneplenthodbc.ini", f["store.ini"]);
    EXPECT_EQ(d.dir + "/talvik.orvaneplenthodbc.ini", f["variable.value"]);
    EXPECT_EQ("<unset>", f["legacy.value"]);
    EXPECT_EQ("orvaneplenthodbc", f["drivertype"]);
    EXPECT_EQ("Talvik Orvane Plenth ODBC Driver", f["drivername"]);
    EXPECT_EQ("Orvane Plenth ODBC Driver 1.4.52.1000", f["versioninfo"]);
    EXPECT_EQ("talvikorvaneplenthodbcdriver.log", f["logfile"]);
    EXPECT_EQ("6", f["loglevel"]);
    const std::string log = ReadFile(d.logs + "/talvikorvaneplenthodbcdriver.log");
    EXPECT_NE(std::string::npos, log.find("PGODriver")) << log;
    EXPECT_EQ("", f["relaxed"]);

    // Property 2 (SQL_ASYNC_MODE) is 2, SQL_AM_STATEMENT, not 0: the driver
    // runs statements asynchronously, and SQL_ATTR_ASYNC_ENABLE is refused
    // while the mode is 0, so an application that reads the mode before
    // turning asynchrony on must read 2 to reach it (DMStatements runs it).
    const std::map<std::string, std::string> properties = {
        {"property.2", "u32:2"},  {"property.3", "w:Talvik Orvane Plenth ODBC Driver"},
        {"property.5", "w:1.4.52.1000"}, {"property.10", "i32:0"}, {"property.12", "i16:1"},
        {"property.14", "i16:0"}, {"property.15", "i16:0"}, {"property.28", "u32:0"},
        {"property.39", "u32:1"}};
    for (const auto& p : properties)
        EXPECT_EQ(p.second, f[p.first]) << p.first;

    EXPECT_EQ("[Talvik][Orvane Plenth] (1010106) Connection error: probe", f["message.101"]);
    EXPECT_EQ("[Talvik][Orvane Plenth] (8600101) Federated login failed: probe", f["message.860"]);
}

TEST(PGOStartupTest, NoVariableAndNoIniLeaveTheEnvironmentAlone)
{
    DriverDir d;
    auto f = d.Run();
    EXPECT_EQ("<unset>", f["variable.value"]);
    EXPECT_EQ("<unset>", f["legacy.value"]);
    EXPECT_EQ("0", f["loglevel"]);
}

TEST(PGOStartupTest, TheVariablesChooseTheIniFile)
{
    DriverDir d;
    // Beside the driver: trace level; elsewhere: info level.
    WriteFile(d.dir + "/talvik.orvaneplenthodbc.ini", d.Ini("6"));
    const std::string other = d.dir + "/logs/other.ini";
    WriteFile(other, d.Ini("4"));

    // An empty new variable counts as unset: the legacy value is copied.
    auto f = d.Run("", other);
    EXPECT_EQ(other, f["variable.value"]);
    EXPECT_EQ(other, f["legacy.value"]);
    EXPECT_EQ("4", f["loglevel"]);

    // A set new variable stays as it is.
    f = d.Run(other, d.dir + "/missing.ini");
    EXPECT_EQ(other, f["variable.value"]);
    EXPECT_EQ("4", f["loglevel"]);
}

TEST(PGOStartupTest, DriverIdValuesBrandTheVariablesAndTheIniFile)
{
    DriverDir d;
    d.WriteDid("<vendor-name>Acme Data Co</vendor-name><driver-type>PlenthOdbcX</driver-type>"
               "<datasource-name>Acme DS</datasource-name><version-number>2.0.1.7</version-number>");
    WriteFile(d.dir + "/acme data co.plenthodbcx.ini", d.Ini());
    auto f = d.Run();
    // Blanks leave the variables; "odbc" goes from the new one only.
    EXPECT_EQ("ACMEDATACO_PLENTHX_ODBC_INI", f["variable"]);
    EXPECT_EQ("ACMEDATACOPLENTHODBCXINI", f["legacy"]);
    EXPECT_EQ("acme data co.plenthodbcx.ini", f["ini"]);
    EXPECT_EQ("acme data co.plenthodbcx.ini", f["store.ini"]);
    EXPECT_EQ(d.dir + "/acme data co.plenthodbcx.ini", f["variable.value"]);
    EXPECT_EQ("6", f["loglevel"]);
    EXPECT_EQ("w:2.0.1.7", f["property.5"]);
    EXPECT_EQ("Orvane Plenth ODBC Driver 2.0.1.7", f["versioninfo"]);
    EXPECT_EQ("[Acme Data Co][Acme DS] (1010106) Connection error: probe", f["message.101"]);
    EXPECT_EQ("[Acme Data Co][Acme DS] (8600101) Federated login failed: probe", f["message.860"]);
}

TEST(PGOStartupTest, OnlyTheExactVendorOrvaneRelaxesUnloadErrors)
{
    for (const char* vendorName : {"Orvane", "orvane"}) {
        const std::string vendor(vendorName);
        SCOPED_TRACE(vendor);
        DriverDir d;
        d.WriteDid("<vendor-name>" + vendor + "</vendor-name>");
        WriteFile(d.dir + "/" + (vendor == "Orvane" ? "orvane" : vendor) +
                      ".orvaneplenthodbc.ini",
                  d.Ini());
        auto f = d.Run();
        EXPECT_EQ(vendor == "Orvane" ? "Y" : "", f["relaxed"]);
        const std::string log = ReadFile(d.logs + "/talvikorvaneplenthodbcdriver.log");
        EXPECT_EQ(vendor == "Orvane",
                  log.find("Set setting: RelaxedErrorReportingDuringUnload") != std::string::npos)
            << log;
    }
}
