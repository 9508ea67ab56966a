#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "DSIMessageCache.h"
#include "MessageFixture.h"

using namespace Talvik::DSI;
using Talvik::Support::talvik_wstring;
using dsitest::Utf8;

namespace {

talvik_wstring Key(int in_n) { return talvik_wstring("Key" + std::to_string(in_n)); }
talvik_wstring Text(int in_n) { return talvik_wstring("Text of message " + std::to_string(in_n)); }

// The entry's text and code, or "-" when the cache does not hold it.
std::string Lookup(DSIMessageCache& io_cache, const char* in_locale, int in_key, int32_t in_component)
{
    talvik_wstring text;
    int32_t code = 0;
    if (!io_cache.GetErrorMessage(in_locale, Key(in_key), in_component, text, code))
        return "-";
    return Utf8(text) + "/" + std::to_string(code);
}

}  // namespace

// Entries are told apart by locale, component and key; the first text of an
// entry stays; hundreds of entries (the published table grows) all answer.
TEST(MessageCacheTest, EntriesByLocaleComponentAndKeyFirstWins)
{
    DSIMessageCache cache;
    for (int n = 0; n < 700; ++n)
        cache.AddErrorMessage("en-US", Key(n), 1 + n % 3, Text(n), n);
    cache.AddErrorMessage("en-US", Key(5), 3, talvik_wstring("later"), -5);
    cache.AddErrorMessage("de-DE", Key(5), 3, talvik_wstring("Text fünf"), 55);
    for (int n = 0; n < 700; ++n) {
        EXPECT_EQ(Utf8(Text(n)) + "/" + std::to_string(n), Lookup(cache, "en-US", n, 1 + n % 3)) << n;
        EXPECT_EQ("-", Lookup(cache, "en-US", n, 1 + (n + 1) % 3)) << n;
    }
    EXPECT_EQ("Text fünf/55", Lookup(cache, "de-DE", 5, 3));
    EXPECT_EQ("-", Lookup(cache, "de-DE", 6, 1));
    EXPECT_EQ("-", Lookup(cache, "fr-FR", 5, 3));
}

// A component's clear drops its entries in every locale and keeps the
// others; the whole clear drops all; entries added afterwards answer.
TEST(MessageCacheTest, ClearsDropWhatTheyName)
{
    DSIMessageCache cache;
    for (int n = 0; n < 300; ++n) {
        cache.AddErrorMessage("en-US", Key(n), 1 + n % 2, Text(n), n);
        cache.AddErrorMessage("de-DE", Key(n), 1 + n % 2, Text(n), n);
    }
    cache.Clear(2);
    for (int n = 0; n < 300; ++n) {
        const std::string want = n % 2 ? std::string("-") : Utf8(Text(n)) + "/" + std::to_string(n);
        EXPECT_EQ(want, Lookup(cache, "en-US", n, 1 + n % 2)) << n;
        EXPECT_EQ(want, Lookup(cache, "de-DE", n, 1 + n % 2)) << n;
    }
    cache.Clear();
    EXPECT_EQ("-", Lookup(cache, "en-US", 0, 1));
    cache.AddErrorMessage("en-US", Key(0), 1, talvik_wstring("again"), 7);
    EXPECT_EQ("again/7", Lookup(cache, "en-US", 0, 1));
}

// Readers beside a writer that adds and clears: an entry a reader finds is
// always the whole text it was added with, and once added (and not cleared)
// every reader finds it.
TEST(MessageCacheTest, ReadersBesideAWriterFindWholeTexts)
{
    DSIMessageCache cache;
    std::atomic<int> added{0};
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const int upTo = added.load();
                for (int n = 0; n < upTo; ++n) {
                    const std::string got = Lookup(cache, "en-US", n, 1);
                    if (got != Utf8(Text(n)) + "/" + std::to_string(n))
                        ++wrong;
                }
                // Component 2 is cleared beside: whole or absent.
                const std::string other = Lookup(cache, "en-US", 1, 2);
                if (other != "-" && other != "other/1")
                    ++wrong;
            }
        });
    }
    for (int n = 0; n < 2000; ++n) {
        cache.AddErrorMessage("en-US", Key(n), 1, Text(n), n);
        added.store(n + 1);
        if (n % 100 == 0) {
            cache.AddErrorMessage("en-US", Key(1), 2, talvik_wstring("other"), 1);
            cache.Clear(2);
        }
    }
    done.store(true);
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(0, wrong.load());
}
