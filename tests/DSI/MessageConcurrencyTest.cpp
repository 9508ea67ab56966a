/*
 * Loads messages from one shared DSIMessageSource in eight threads while a ninth keeps switching
 * the messages path between two folders. Both folders hold the same keys and codes, but each text
 * names its folder and locale, so a reader can tell whether it got one whole text. The main thread
 * waits for the readers first and then sets the flag that ends the switching.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "DSIMessageSource.h"
#include "MessageFixture.h"
#include "TalvikSettingReader.h"

using namespace Talvik::DSI;
using Talvik::Support::SharedPtr;
using Talvik::Support::TalvikSettingReader;
using Talvik::Support::talvik_wstring;
using dsitest::Utf8;

// Eight readers in three locales while the messages folder flips between two
// folders: every text comes whole from one of them, and nothing deadlocks.
TEST(MessageConcurrencyTest, ReadersWhileTheMessagesFolderChanges)
{
    const char* const locales[] = {"en-US", "de-DE", "fr-FR"};
    const int keyCount = 40;
    const std::string dirs[] = {plenth_test::MakeTempDir("concA"), plenth_test::MakeTempDir("concB")};
    for (const std::string& dir : dirs) {
        for (const char* locale : locales) {
            std::vector<dsitest::FixtureMessage> messages;
            // Key K7 gets code 1007 and a text made of the last five characters of the folder's
            // path, the locale, the key and one marker for a parameter.
            for (int k = 0; k < keyCount; ++k)
                messages.push_back({2, "K" + std::to_string(k), 1000 + k,
                                    dir.substr(dir.size() - 5) + " " + locale + " K" +
                                        std::to_string(k) + " %1%"});
            dsitest::PutMessageFile(dir, locale, "ODBCMessages", messages);
        }
    }
    dsitest::ScopedDriver driver;
    TalvikSettingReader::SetErrorMessagesPath(dirs[0]);
    SharedPtr<DSIMessageSource> source(new DSIMessageSource(false));

    std::atomic<bool> stop(false);
    std::atomic<int> bad(0);
    std::vector<std::future<void>> readers;
    for (int t = 0; t < 8; ++t) {
        readers.push_back(std::async(std::launch::async, [&, t] {
            for (int i = 0; i < 600; ++i) {
                // Thread and step choose locale and key together: t = 2 and i = 5 give locale 7 %
                // 3 = 1, "de-DE", and key 19 % 40, "K19".
                const char* locale = locales[(t + i) % 3];
                const std::string key = "K" + std::to_string((t * 7 + i) % keyCount);
                talvik_wstring text;
                source->LoadMessage(locale, talvik_wstring(key), 2,
                                    std::vector<talvik_wstring>(1, talvik_wstring(L"p")), text);
                const std::string got = Utf8(text);
                bool ok = false;
                // The switch can fall at any moment, so the text of either folder is right. A
                // mixture of the two, or a "%1%" left unreplaced, matches neither.
                for (const std::string& dir : dirs)
                    ok = ok || got == "[C2] (" + std::to_string(1000 + std::stoi(key.substr(1))) +
                                          ") " + dir.substr(dir.size() - 5) + " " + locale + " " +
                                          key + " p";
                // Every wrong text is counted, but only the first five are printed.
                if (!ok && bad++ < 5)
                    ADD_FAILURE() << got;
            }
        }));
    }
    std::future<void> flipper = std::async(std::launch::async, [&] {
        for (int i = 0; !stop.load(); ++i) {
            TalvikSettingReader::SetErrorMessagesPath(dirs[i % 2]);
            std::this_thread::yield();
        }
    });
    for (std::future<void>& r : readers)
        ASSERT_EQ(std::future_status::ready, r.wait_for(std::chrono::seconds(120)));
    // The switching thread loops until this is set, so it has to come before the wait for that
    // thread.
    stop = true;
    ASSERT_EQ(std::future_status::ready, flipper.wait_for(std::chrono::seconds(120)));
    EXPECT_EQ(0, bad.load());
    source.Reset();
    TalvikSettingReader::SetErrorMessagesPath("");
}
