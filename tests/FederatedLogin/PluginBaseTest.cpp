// The plug-in factory and the plug-in base: names, arguments, the HTML, JSON
// and XML readers (each matcher checked against std::regex on short pages),
// the host check, and inputs far too large for a recursive matcher, run on a
// 1 MB thread stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "IAMAdfsCredentialsProvider.h"
#include "IAMAzureCredentialsProvider.h"
#include "IAMBrowserAzureCredentialsProvider.h"
#include "IAMBrowserSamlCredentialsProvider.h"
#include "IAMExternalCredentialsProvider.h"
#include "IAMOktaCredentialsProvider.h"
#include "IAMPatternMatchers.h"
#include "IAMPingCredentialsProvider.h"
#include "IAMPluginFactory.h"
#include "IamTestUtil.h"
#include "PluginTestUtil.h"
#include "core/json/JsonSerializer.h"
#include "core/xml/XmlSerializer.h"

namespace {

using Talvik::DriverIamSupport::IAMConfiguration;
using Talvik::DriverIamSupport::IAMCredentials;
using Talvik::DriverIamSupport::IAMAdfsCredentialsProvider;
using Talvik::DriverIamSupport::IAMAzureCredentialsProvider;
using Talvik::DriverIamSupport::IAMBrowserAzureCredentialsProvider;
using Talvik::DriverIamSupport::IAMBrowserSamlCredentialsProvider;
using Talvik::DriverIamSupport::IAMOktaCredentialsProvider;
using Talvik::DriverIamSupport::IAMPingCredentialsProvider;
using Talvik::DriverIamSupport::IAMExternalCredentialsProvider;
using Talvik::DriverIamSupport::IAMPluginFactory;
namespace PatternMatchers = Talvik::DriverIamSupport::PatternMatchers;
using iam_test::TestSamlPlugin;

// Nothing is set here, so every argument a test finds in a plug-in comes from that test's own
// setters or profile map.
IAMConfiguration Bag()
{
    return IAMConfiguration(IAMCredentials("", "", ""));
}

// Folds "did it throw" and "what did it say" into one string, so a single EXPECT_EQ covers both. A
// call that returns normally gives "<no failure>", which lets the same helper state that a call
// must succeed.
std::string Failure(const std::function<void()>& call)
{
    const iam_test::Caught caught = iam_test::CatchError(call);
    return caught.thrown ? caught.Line() : "<no failure>";
}

// Runs the call on a thread with a 1 MB stack.
void OnSmallStack(const std::function<void()>& in_call)
{
    // 1 << 20 is 1048576 bytes. The size has to be set before pthread_create, which reads it from
    // the attributes.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer pthread_create wants, so
    // the call itself travels through the void* argument. Nothing in the thread catches, so an
    // exception leaving the call would end the whole test process.
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // The const_cast only satisfies the void* parameter; the body casts back to const before
    // calling. ASSERT_EQ returns from this function when creation fails, so the join below never
    // sees an unset thread handle. That return is also why the function must be void.
    ASSERT_EQ(0, pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&in_call)));
    // The thread holds a pointer to in_call, and the call may write to the caller's locals by
    // reference. Joining keeps both alive for as long as they are used and makes the results
    // visible to the caller afterwards.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(IamPluginFactory, NamesChooseThePlugin)
{
    // Names match as a whole and without regard to case: "Adfs" and "ADFS" agree, while a leading
    // blank, a trailing blank or an extra letter falls through to the external plug-in. The empty
    // name and "Pingfederate" land there too, since only "ping" selects the Ping plug-in.
    const IAMConfiguration bag = Bag();
    struct Case {
        const char* name;
        const char* outcome;  // "external", "adfs", "okta", "azure", "ping", "browser_saml", "browser_azure"
    } cases[] = {
        {"adfs", "adfs"},
        {"Adfs", "adfs"},
        {"ADFS", "adfs"},
        {"okta", "okta"},
        {"AZUREAD", "azure"},
        {"browserazuread", "browser_azure"},
        {"BrowserAzureAD", "browser_azure"},
        {"BrowserSAML", "browser_saml"},
        {"browsersaml", "browser_saml"},
        {"ping", "ping"},
        {"ADFSx", "external"},
        {" ADFS", "external"},
        {"Okta ", "external"},
        {"", "external"},
        {"Pingfederate", "external"},
        {"custom", "external"},
    };
    // The dynamic_cast gives null both for a plug-in of another type and for no plug-in at all, so
    // one check covers both. The last branch stands for "browser_azure" and would also take an
    // outcome string misspelled in the table.
    for (const Case& c : cases) {
        // Wrapping in std::string compares the text; == on two const char* would compare
        // addresses.
        if (std::string(c.outcome) == "external") {
            auto plugin = IAMPluginFactory::CreatePlugin(iam_test::W(c.name), nullptr, bag, {});
            EXPECT_NE(nullptr, dynamic_cast<IAMExternalCredentialsProvider*>(plugin.get())) << c.name;
        } else if (std::string(c.outcome) == "adfs") {
            auto plugin = IAMPluginFactory::CreatePlugin(iam_test::W(c.name), nullptr, bag, {});
            EXPECT_NE(nullptr, dynamic_cast<IAMAdfsCredentialsProvider*>(plugin.get())) << c.name;
        } else if (std::string(c.outcome) == "okta") {
            auto plugin = IAMPluginFactory::CreatePlugin(iam_test::W(c.name), nullptr, bag, {});
            EXPECT_NE(nullptr, dynamic_cast<IAMOktaCredentialsProvider*>(plugin.get())) << c.name;
        } else if (std::string(c.outcome) == "azure") {
            auto plugin = IAMPluginFactory::CreatePlugin(iam_test::W(c.name), nullptr, bag, {});
            EXPECT_NE(nullptr, dynamic_cast<IAMAzureCredentialsProvider*>(plugin.get())) << c.name;
        } else if (std::string(c.outcome) == "browser_saml") {
            auto plugin = IAMPluginFactory::CreatePlugin(iam_test::W(c.name), nullptr, bag, {});
            EXPECT_NE(nullptr, dynamic_cast<IAMBrowserSamlCredentialsProvider*>(plugin.get())) << c.name;
        } else if (std::string(c.outcome) == "ping") {
            auto plugin = IAMPluginFactory::CreatePlugin(iam_test::W(c.name), nullptr, bag, {});
            EXPECT_NE(nullptr, dynamic_cast<IAMPingCredentialsProvider*>(plugin.get())) << c.name;
        } else {
            auto plugin = IAMPluginFactory::CreatePlugin(iam_test::W(c.name), nullptr, bag, {});
            EXPECT_NE(nullptr, dynamic_cast<IAMBrowserAzureCredentialsProvider*>(plugin.get())) << c.name;
        }
    }
}

// The external plug-in needs no argument and always lacks its assertion.
TEST(IamPluginFactory, ExternalPluginFailsForTheMissingAssertion)
{
    auto plugin = IAMPluginFactory::CreateExternalPlugin(nullptr, Bag(), {});
    // The second round shows that a failed attempt leaves nothing behind that would let a later
    // one succeed or fail differently.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(
            "08S01 860 IAMConnectionError Failed to retrieve SAML assertion. Please verify the connection "
            "settings.",
            Failure([&] { plugin->GetZYLCredentials(); }));
    }
    // After two failures there is still nothing cached to use, and no default port has been put
    // among the arguments.
    EXPECT_FALSE(plugin->CanUseCachedZylCredentials());
    EXPECT_EQ(0u, plugin->GetArgumentsMap().count("idp_port"));
}

TEST(IamPluginBase, ArgumentsFromSettingsAndProfile)
{
    IAMConfiguration bag = Bag();
    // With no setting and no profile the map stays empty: unset values do not show up as empty
    // strings or zeros.
    EXPECT_EQ(0u, TestSamlPlugin(bag).Arguments().size());
    bag.SetIdpPort(8443);
    bag.SetIdpHost("conn.example");
    bag.SetDbUser("du");
    bag.SetDbGroups("g1,g2");
    bag.SetForceLowercase(true);
    bag.SetSslInsecure(true);
    bag.SetListenPort(7890);
    bag.SetIdpResponseTimeout(30);
    bag.SetUser("alice");
    bag.SetPassword("pw");
    bag.SetPreferredRole("R");
    bag.SetWebIdentityToken("wit");
    bag.SetClientId("cid");
    bag.SetClientSecret("cs");
    bag.SetIdpTenant("t");
    bag.SetLoginURL("https://login.example/x");
    bag.SetDbGroupsFilter("dev.*");
    // idp_host is given on both sides and the connection's "conn.example" must win, while
    // app_name, known only to the profile, must survive the merge.
    TestSamlPlugin plugin(bag, {{"idp_host", "profile.example"}, {"app_name", "from-profile"}});
    // The whole map is compared, so an unexpected extra key fails as surely as a missing one.
    // Numbers arrive as decimal text (8443 becomes "8443") and true flags as "1".
    EXPECT_EQ((std::map<std::string, std::string>{{"app_name", "from-profile"},
                                                  {"client_id", "cid"},
                                                  {"client_secret", "cs"},
                                                  {"dbgroups", "g1,g2"},
                                                  {"dbuser", "du"},
                                                  {"forcelowercase", "1"},
                                                  {"idp_host", "conn.example"},
                                                  {"idp_port", "8443"},
                                                  {"idp_response_timeout", "30"},
                                                  {"idp_tenant", "t"},
                                                  {"listen_port", "7890"},
                                                  {"login_url", "https://login.example/x"},
                                                  {"password", "pw"},
                                                  {"preferred_role", "R"},
                                                  {"ssl_insecure", "1"},
                                                  {"user", "alice"},
                                                  {"web_identity_token", "wit"}}),
              plugin.Arguments());
    // The groups filter is kept in a field of its own, which is why the map above has no entry for
    // it.
    EXPECT_EQ("dev.*", plugin.DbGroupsFilter());
    // When the settings are silent, the profile's host stands.
    EXPECT_EQ("profile.example", TestSamlPlugin(Bag(), {{"idp_host", "profile.example"}}).Arguments().at("idp_host"));

    // SetArgumentKeyValuePair: value, default, kept entry, encoding.
    TestSamlPlugin p(Bag(), {{"kept", "a b"}});
    // The value is empty and an entry exists, so the entry beats the default. Encoding still
    // applies to what was kept: "a b" becomes "a%20b".
    p.SetArgumentKeyValuePair("kept", "", "dflt", true);
    EXPECT_EQ("a%20b", p.Arguments().at("kept"));
    // With neither a value nor an entry, the default is stored, here without encoding.
    p.SetArgumentKeyValuePair("new", "", "dflt", false);
    EXPECT_EQ("dflt", p.Arguments().at("new"));
    // A value that is not empty replaces the "dflt" stored by the previous call, so these calls
    // depend on their order. The slash is encoded as %2F.
    p.SetArgumentKeyValuePair("new", "v/1", "dflt", true);
    EXPECT_EQ("v%2F1", p.Arguments().at("new"));

    // The HTTP settings towards an identity provider.
    IAMConfiguration proxied = Bag();
    proxied.SetCaFile("/ca.pem");
    proxied.SetUsingHTTPSProxy(true);
    proxied.SetHTTPSProxyHost("proxy");
    proxied.SetHTTPSProxyPort(3128);
    proxied.SetStsConnectionTimeout(1234);
    // Certificate checking is on unless an argument turns it off, and the STS timeout of 1234 also
    // serves requests to the identity provider.
    auto config = TestSamlPlugin(proxied).GetIdpHttpClientConfig();
    EXPECT_EQ("/ca.pem", config.m_caFile);
    EXPECT_TRUE(config.m_verifySSL);
    EXPECT_EQ(0, config.m_followRedirects);
    EXPECT_EQ(1234, config.m_timeout);
    EXPECT_EQ("", config.m_proxyHost);  // idp_use_https_proxy is off
    proxied.SetUseProxyIdpAuth(true);
    // Both switches are now on, so the proxy host and port come through. " TRUE " shows that a
    // flag from a profile is read without regard to case or surrounding blanks.
    config = TestSamlPlugin(proxied, {{"ssl_insecure", " TRUE "}}).GetIdpHttpClientConfig();
    EXPECT_EQ("proxy", config.m_proxyHost);
    EXPECT_EQ(3128, config.m_proxyPort);
    EXPECT_FALSE(config.m_verifySSL);
}

TEST(IamPluginBase, SaveSettingsStoresOnlyWhatIsThere)
{
    // "yes" does not count as true, whereas " True" does despite its blank and capital. The empty
    // dbuser must leave the saved user empty.
    TestSamlPlugin plugin(Bag(), {{"dbuser", ""}, {"forcelowercase", "yes"}, {"autocreate", " True"}});
    plugin.SaveSettings(Zyl::Auth::ZYLCredentials("AK", "SK", "T"));
    const IAMCredentials saved = plugin.Saved();
    EXPECT_EQ("AK", saved.GetAccessId());
    EXPECT_EQ("", saved.GetDbUser());
    EXPECT_FALSE(saved.GetForceLowercase());
    EXPECT_TRUE(saved.GetAutoCreate());
}

TEST(IamPluginBase, HtmlFormsEntitiesJsonAndHost)
{
    // These two arguments are what the form reader puts into the user and password fields of the
    // page below.
    TestSamlPlugin plugin(Bag(), {{"user", "alice"}, {"password", "s3cret"}});
    const std::string page =
        "<form method=\"post\" action=\"/adfs/ls/?a=1&amp;b=2\">\n"
        "<input id=\"u\" name=\"UserName\" type=\"text\" value=\"\"/>\n"
        "<input name=\"Password\" type=\"password\">\n"
        "<input type=\"hidden\" name=\"Context\" value=\"ctx&quot;1\" />\n"
        "<input type=\"hidden\" name=\"username\" value=\"second\" />\n"
        "<input type=\"hidden\" name=\"Empty\" value=\"\" />\n"
        "<INPUT name=\"Upper\" value=\"x\">\n</form>";
    const std::vector<std::string> tags = plugin.GetInputTagsFromHtml(page);
    // The page has six input elements, but the tag name is matched in lower case only, so <INPUT
    // ...> is not among the results.
    ASSERT_EQ(5u, tags.size());
    // The tag text runs up to the closing '>', so the slash of a self-closing tag stays at its
    // end.
    EXPECT_EQ(" id=\"u\" name=\"UserName\" type=\"text\" value=\"\"/", tags[0]);
    // UserName and Password take the plug-in's arguments, and Context keeps its page value with
    // &quot; decoded. The later "username", which differs from the first only in case, and the
    // field with an empty value are left out.
    EXPECT_EQ(
        (std::map<std::string, std::string>{{"Context", "ctx\"1"}, {"Password", "s3cret"}, {"UserName", "alice"}}),
        plugin.GetNameValuePairFromInputTag(tags));
    EXPECT_EQ("/adfs/ls/?a=1&b=2", plugin.GetFormActionFromHtml(page));
    // The search for the action does not cross a line break, so an attribute on the next line is
    // not found and the result is empty.
    EXPECT_EQ("", plugin.GetFormActionFromHtml("<form method=\"post\"\n action=\"/next-line\">"));
    // Only double-quoted values count.
    EXPECT_EQ("", plugin.GetValueByKeyFromInput("name='single'", "name"));
    // The key has no word boundary before it: "name" matches the tail of "username", and the
    // leftmost match wins over the real name attribute.
    EXPECT_EQ("late", plugin.GetValueByKeyFromInput("username=\"late\" name=\"n\"", "name"));

    struct Entity {
        const char* in;
        const char* out;
    } entities[] = {
        {"a&amp;b", "a&b"},
        {"&apos;&quot;&lt;&gt;", "'\"<>"},
        {"&amp;amp;", "&amp;"},
        {"&nbsp;&#38;&x", "&nbsp;&#38;&x"},
        {"&", "&"},
        {"&lt&gt;", "&lt>"},
    };
    // Decoding is a single pass, so "&amp;amp;" yields "&amp;" and not "&". Only the five named
    // entities with their semicolon are decoded; "&nbsp;", "&#38;" and the unfinished "&lt" pass
    // through unchanged.
    for (const Entity& e : entities)
        EXPECT_EQ(e.out, plugin.EscapeHtmlEntity(e.in)) << e.in;

    // Only a string member gives its text. Null, a number and an absent key all give the empty
    // string, so a caller cannot tell them apart.
    Zyl::Utils::Json::JsonValue json(std::string("{\"a\": \"x\", \"n\": null, \"i\": 3}"));
    EXPECT_EQ("x", plugin.GetValueByKeyFromJson(json, "a"));
    EXPECT_EQ("", plugin.GetValueByKeyFromJson(json, "n"));
    EXPECT_EQ("", plugin.GetValueByKeyFromJson(json, "i"));
    EXPECT_EQ("", plugin.GetValueByKeyFromJson(json, "absent"));

    // An empty host is accepted, so a caller that needs one has to check for it separately.
    for (const char* good : {"idp.example.com", "a", "9-x.y", ""})
        EXPECT_EQ("<no failure>", Failure([&] { plugin.ValidateHost(good); })) << good;
    // The first character must be an ASCII letter or digit, and after it dots and hyphens are
    // allowed too. A port or path is refused, so "idp:443" cannot be passed as a host.
    for (const char* bad : {".idp", "-idp", "idp_x", "idp x", "idp:443", "idp/", "\xC3\xA4"})
        EXPECT_EQ("08S01 860 IAMConnectionError IDP_HOST contains invalid character(s)",
                  Failure([&] { plugin.ValidateHost(bad); }))
            << bad;
}

// Each hand-written matcher gives what std::regex gives on short pages.
TEST(IamPluginBase, MatchersAgreeWithStdRegex)
{
    // The pages probe the quirks of the patterns below. In <input a=">" b> the quoted '>' ends the
    // tag, leaving a=" as its text. "<inputx" counts as an input, as nothing separates the name
    // from what follows. An unclosed "<input" does not match.
    const std::vector<std::string> pages = {
        "",
        "<input>",
        "<input/>",
        "<input a=\"1\"/><input b='2'>",
        "<input a=\">\" b>",
        "<inputx name=\"n\"><input",
        "<form action=\"\" action=\"second\">",
        "<form x action=\"/a\">",
        "<form\naction=\"/a\">",
        "<form action=\"/a\n/b\">",
        "<form action=\"/a<form action=\"b\"",
        "<form <form action=\"x\"",
        "x<form\r<form action=\"y\"",
        "SAMLResponse value=\"abc\"",
        "SAMLResponsevalue=\"abc\"",
        "SAMLResponse\" value=\"\" value=\"z\"",
        "SAMLResponse\nvalue=\"abc\" SAMLResponse x value=\"def\"",
        "<input name=\"SAMLResponse\" value=\"PHNhbWw+\"/>",
        "SAMLResponse  value=\"a\nb\"",
        "name = \"v\"",
        "name=\"\"",
        "name=\"a\nb\" name=\"c\"",
        "xname=\"first\" name=\"second\"",
        "name\t=\t\"tab\"",
        "name=value",
        "value=\"1\" name=\"2\"",
    };
    const std::regex input("<input([^>]*)\\/?>");
    // The dot stops at \n and \r, but [^"]+ does not. So "<form\naction=..." fails while "/a\n/b"
    // is a valid action. An empty action="" cannot satisfy the +, and the search moves on to
    // action="second".
    const std::regex action("<form.*?action=\"([^\"]+)\"");
    // The .+? needs at least one character, so "SAMLResponsevalue=" on its own does not match.
    const std::regex saml("SAMLResponse.+?value=\"([^\"]+)\"");
    for (const std::string& page : pages) {
        std::vector<std::string> expected;
        // The iterator yields matches from left to right without overlap, so comparing the vectors
        // checks number and order as well as text.
        for (auto it = std::sregex_iterator(page.begin(), page.end(), input); it != std::sregex_iterator(); ++it)
            expected.push_back((*it)[1].str());
        EXPECT_EQ(expected, PatternMatchers::InputTags(page)) << page;
        // Both matchers share the PageMatcher signature, so one loop can hold each against its
        // pattern.
        for (const auto& pair : std::vector<std::pair<const std::regex*, Talvik::DriverIamSupport::PageMatcher>>{
                 {&action, &PatternMatchers::FormAction}, {&saml, &PatternMatchers::SamlResponseValue}}) {
            std::smatch m;
            std::string group = "<none>";
            const bool found = pair.second(page, group);
            EXPECT_EQ(std::regex_search(page, m, *pair.first), found) << page;
            // The group is compared only after a match; what a matcher leaves in it otherwise is
            // not pinned down.
            if (found) {
                EXPECT_EQ(m[1].str(), group) << page;
            }
        }
        for (const std::string key : {"name", "value"}) {
            std::smatch m;
            std::string group = "<none>";
            const bool found = PatternMatchers::AttributeByKey(page, key, group);
            // Group 1 is the key, so the value is group 2. Here (.*?) may be empty: name="" is
            // found with an empty value, unlike an empty action. A value broken by a newline is
            // passed over, so name="a\nb" name="c" gives "c".
            EXPECT_EQ(std::regex_search(page, m, std::regex("(" + key + ")\\s*=\\s*\"(.*?)\"")), found) << page;
            if (found) {
                EXPECT_EQ(m[2].str(), group) << page;
            }
        }
    }
    // The pattern needs one leading character, so length 0 can only mean no match. "ab_c" gives 2,
    // "x:1" gives 1 and ".a" gives 0.
    const std::regex host("^([a-zA-Z0-9])[a-zA-Z0-9.-]*");
    for (const std::string h : {"", "a", "a.b-c", ".a", "ab_c", "a b", "-", "9", "x:1", "\xC3\xA4x"}) {
        std::smatch m;
        EXPECT_EQ(std::regex_search(h, m, host) ? static_cast<size_t>(m.length(0)) : 0u,
                  PatternMatchers::HostPrefixLength(h))
            << h;
    }
}

TEST(IamPluginBase, XmlWalkOrderAndStopRule)
{
    TestSamlPlugin plugin(Bag());
    // The walk goes depth first in document order. The Attribute named "k" without any value is
    // the stop mark, so "after-stop" must not be collected. "K" is skipped, because the
    // attribute's value is compared with case.
    const std::string xml =
        "<r><p:Attribute Name=\"k\"><v>1</v><v><b>2</b></v></p:Attribute>"
        "<x><Attribute Name=\"k\"><v>3</v></Attribute></x>"
        "<Attribute Name=\"K\"><v>no</v></Attribute>"
        "<Attribute Name=\"k\"/>"
        "<Attribute Name=\"k\"><v>after-stop</v></Attribute></r>";
    auto doc = Zyl::Utils::Xml::XmlDocument::CreateFromXmlString(xml);
    ASSERT_TRUE(doc.WasParseSuccessful());
    std::vector<std::string> values{"kept"};
    plugin.GetSamlXmlAttributeValues(doc.GetRootElement(), "Name", "k", values);
    // Results are appended, so "kept" stays in front. A value element with child elements comes
    // back as serialized markup, line break included.
    EXPECT_EQ((std::vector<std::string>{"kept", "1", "<b>2</b>\n", "3"}), values);
    values.clear();
    // This lookup passes over p:Attribute because of its prefix, which leaves only the nested "3".
    // The stop still holds.
    plugin.GetXmlAttributeValues(doc.GetRootElement(), "Attribute", "Name", "k", values, false);
    EXPECT_EQ((std::vector<std::string>{"3"}), values);
    // A stop inside a subtree ends only that subtree and its later siblings.
    auto nested = Zyl::Utils::Xml::XmlDocument::CreateFromXmlString(
        "<r><x><Attribute Name=\"k\"/><Attribute Name=\"k\"><v>lost</v></Attribute></x>"
        "<Attribute Name=\"k\"><v>found</v></Attribute></r>");
    // The lookups append, so the old result has to be cleared first.
    values.clear();
    plugin.GetSamlXmlAttributeValues(nested.GetRootElement(), "Name", "k", values);
    EXPECT_EQ((std::vector<std::string>{"found"}), values);
}

TEST(IamPluginBase, LargeInputsOnASmallStack)
{
    // 307200 characters in lines of 80, with the only form at the very end, so both page readers
    // must pass over all of it first.
    std::string page(300 * 1024, 'x');
    for (size_t i = 80; i < page.size(); i += 81)
        page[i] = '\n';
    page += "<form method=\"post\" action=\"/end\"><input name=\"a\" value=\"1\"/>";
    // One value of 61440 characters: a matcher that recursed for each character would need as many
    // frames.
    const std::string samlValue(60 * 1024, 'Q');
    const std::string samlPage = "<input type=\"hidden\" name=\"SAMLResponse\" value=\"" + samlValue + "\" />";
    std::string wide = "<r>";
    // 200000 siblings stand before the one that matches, so a walk that recursed from sibling to
    // sibling would run out of stack here.
    for (int i = 0; i < 200000; ++i)
        wide += "<Attribute Name=\"other\"/>";
    wide += "<Attribute Name=\"k\"><v>last</v></Attribute></r>";
    // Used only for its length: 307200 / 5 = 61440 repeats of "<form", again 307200 characters. No
    // action follows any of them, so rescanning the rest from each start would take about 9.4
    // billion steps.
    const std::string denseForms(300 * 1024 / 5, 'f');

    std::string action;
    size_t tags = 0;
    std::string assertion;
    std::vector<std::string> values;
    bool parsed = false;
    // The results are written to locals outside the thread and checked once it has ended. The
    // plug-in and the document are built and destroyed inside, so parsing and teardown run on the
    // small stack too.
    OnSmallStack([&] {
        TestSamlPlugin plugin(Bag());
        action = plugin.GetFormActionFromHtml(page);
        tags = plugin.GetInputTagsFromHtml(page).size();
        assertion = plugin.ExtractSamlAssertion(samlPage, &PatternMatchers::SamlResponseValue);
        std::string forms;
        for (size_t i = 0; i < denseForms.size(); ++i)
            forms += "<form";
        plugin.GetFormActionFromHtml(forms);
        auto doc = Zyl::Utils::Xml::XmlDocument::CreateFromXmlString(wide);
        parsed = doc.WasParseSuccessful();
        plugin.GetSamlXmlAttributeValues(doc.GetRootElement(), "Name", "k", values);
    });
    EXPECT_EQ("/end", action);
    EXPECT_EQ(1u, tags);
    EXPECT_EQ(samlValue, assertion);
    EXPECT_TRUE(parsed);
    EXPECT_EQ((std::vector<std::string>{"last"}), values);
    // An empty value does not count as an assertion: the matcher finds nothing and the extraction
    // throws.
    EXPECT_EQ("08S01 860 IAMConnectionError SAML assertion not found.", Failure([] {
                  TestSamlPlugin(Bag()).ExtractSamlAssertion("SAMLResponse value=\"\"",
                                                             &PatternMatchers::SamlResponseValue);
              }));
}

}  // namespace
