// The table of connection keys: one entry per setting, and every secret key
// (under each of its names) masked in the connection's settings log.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/DSConnectionUtils.h"
#include "PGOConnectionKeyTable.h"
#include "PGOUtils.h"

using namespace Talvik::PostgreSQLODBC;

namespace {

struct KeyEntry {
    std::string group;
    std::vector<std::string> names;  // the key, then its aliases
    std::string type;
    std::string fallback;
};

std::vector<KeyEntry> Entries()
{
    std::vector<KeyEntry> entries;
#define PGO_KEY_ENTRY(group, key, aliases, type, fallback)               \
    {                                                                    \
        KeyEntry e{#group, {key}, #type, fallback};                      \
        std::istringstream words{std::string(aliases)};                  \
        for (std::string word; words >> word;)                           \
            e.names.push_back(word);                                     \
        entries.push_back(e);                                            \
    }
    PGO_CONNECTION_KEY_TABLE(PGO_KEY_ENTRY)
#undef PGO_KEY_ENTRY
    return entries;
}

std::string Lower(std::string in_text)
{
    for (char& c : in_text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return in_text;
}

}  // namespace

TEST(PGOConnectionKeyTableTest, EveryNameStandsForOneSettingOnly)
{
    // Keys are matched without regard to case, so "MIN_TLS" next to "Min_TLS"
    // is the same name and must not count as a second setting.
    std::set<std::string> seen;
    for (const KeyEntry& entry : Entries()) {
        std::set<std::string> own;
        for (const std::string& name : entry.names) {
            const std::string lower = Lower(name);
            EXPECT_EQ(0u, seen.count(lower)) << name << " is named twice";
            own.insert(lower);
        }
        seen.insert(own.begin(), own.end());
        const std::set<std::string> types{"text", "secret", "number", "flag", "path"};
        EXPECT_EQ(1u, types.count(entry.type)) << entry.names[0] << ": " << entry.type;
    }
    EXPECT_EQ(1u, seen.count("uid"));
    EXPECT_EQ(1u, seen.count("idp_use_https_proxy"));
}

TEST(PGOConnectionKeyTableTest, EverySecretIsMaskedUnderEachName)
{
    std::vector<std::string> masked = Talvik::DriverSupport::DSConnectionUtils::GetSettingsToBlur();
    PGOUtils::MarkSensitiveConnKeys(masked);
    std::set<std::string> lowered;
    for (const std::string& key : masked)
        lowered.insert(Lower(key));
    int secrets = 0;
    for (const KeyEntry& entry : Entries()) {
        if (entry.type != "secret")
            continue;
        for (const std::string& name : entry.names) {
            ++secrets;
            EXPECT_EQ(1u, lowered.count(Lower(name))) << name << " would be logged in the clear";
        }
    }
    EXPECT_GE(secrets, 10);
}
