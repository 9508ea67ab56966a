// A scripted data store for the connect tests: the test data store whose
// connection checks settings as a script says (required, optional and
// processed keys, allowed values, labels), accepts one password, and records
// what the ODBC layer handed it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ConnectionSetting.h"
#include "TestDataStore.h"

namespace odbctest {

// The first part steers the data store, the part under "Observed" is written by it. Everything
// goes through the one global g_script, so a test has to call Reset to be free of what an earlier
// one left.
struct ConnectScript {
    // Reported when absent or empty; allowed values "?" unless given below.
    std::vector<std::string> required{"UID", "PWD"};
    std::vector<std::string> optional;
    std::map<std::string, std::vector<std::string>> values;
    // Label by key; it takes effect only for keys that the response already contains.
    std::map<std::string, std::string> labels;
    // Reported as processed with this value.
    std::map<std::string, std::string> processed;
    // Reported required although the request gives them.
    std::vector<std::string> wronglyMissing;
    // A key whose presence makes the data store warn 01S00.
    std::string unknownKey = "Bogus";
    std::string password = "secret";
    // Keys for which IsSensitiveAttribute answers true; by default UID is not among them.
    std::vector<std::string> sensitive{"PWD", "Token"};
    // The data store's locale and the key that carries a query time-out.
    std::string locale;
    // While empty, no time-out key is announced.
    std::string timeoutKey;
    // The dialog: whether it can be shown, what the user types, whether the
    // user cancels.
    bool canPrompt = false;
    // Written over the request's settings, key by key, when the dialog is shown.
    std::map<std::string, std::string> dialogAnswers;
    bool dialogCancels = false;

    // Observed.
    int updates = 0;
    // Counts attempts, including those refused for their password.
    int connects = 0;
    int disconnects = 0;
    // One entry for each notification, in the order they came.
    std::vector<int> methods;
    bool dialogAllowed = false;
    int prompts = 0;
    // Stays -1 until a dialog has been asked for.
    int lastPromptType = -1;
    // The settings of the latest attempt, whether accepted or refused.
    Talvik::DSI::DSIConnSettingRequestMap lastConnect;

    // Assigning a fresh object restores each default, so a new field needs only its initialiser
    // and no line here.
    void Reset() { *this = ConnectScript(); }
};
extern ConnectScript g_script;

// Reads g_script at the time of each call, so a test can change the script between two calls on
// the same connection.
class ScriptConnection : public StoreConnection {
public:
    explicit ScriptConnection(Talvik::DSI::IEnvironment* in_environment)
        : StoreConnection(in_environment)
    {
    }

    using StoreConnection::UpdateConnectionSettings;
    // The order matters. Labels are put on entries that the two verifying loops have made, so they
    // must come after them; the processed and wronglyMissing entries are added later and get no
    // label from here.
    void UpdateConnectionSettings(const Talvik::DSI::DSIConnSettingRequestMap& in_settings,
                                  Talvik::DSI::DSIConnSettingResponseMap& io_response) override
    {
        using Talvik::Support::ConnectionSetting;
        using Talvik::Support::talvik_wstring;
        ++g_script.updates;
        for (const std::string& key : g_script.required)
            VerifyRequiredSetting(talvik_wstring(key), in_settings, Values(key), io_response);
        for (const std::string& key : g_script.optional)
            VerifyOptionalSetting(talvik_wstring(key), in_settings, Values(key), io_response);
        for (const auto& entry : g_script.labels) {
            auto found = io_response.find(talvik_wstring(entry.first));
            if (found != io_response.end())
                found->second->SetLabel(talvik_wstring(entry.second));
        }
        for (const auto& entry : g_script.processed) {
            // The response takes over the object, so it must not be deleted here.
            ConnectionSetting* setting = new ConnectionSetting(Talvik::Support::SETTING_PROCESSED);
            setting->InsertValue(Talvik::Support::Variant(entry.second));
            io_response.TakeOwnership(talvik_wstring(entry.first), setting);
        }
        for (const std::string& key : g_script.wronglyMissing)
            io_response.TakeOwnership(talvik_wstring(key),
                                      new ConnectionSetting(Talvik::Support::SETTING_REQUIRED));
        // Posts a warning and does not throw, so the connect can go on. Without a listener the key
        // passes silently.
        if (in_settings.count(talvik_wstring(g_script.unknownKey)) && GetWarningListener())
            GetWarningListener()->PostWarning(Talvik::Support::SQLState("01S00"),
                                              Talvik::Support::ODBC_ERROR,
                                              talvik_wstring("GenErr"), -1, -1);
    }

    using StoreConnection::Connect;
    void Connect(const Talvik::DSI::DSIConnSettingRequestMap& in_settings) override
    {
        ++g_script.connects;
        // Recorded before the password is checked, so that a test can also inspect a refused
        // attempt.
        g_script.lastConnect = in_settings;
        const auto pwd = in_settings.find(Talvik::Support::talvik_wstring("PWD"));
        // A missing PWD is compared as an empty text. It is refused with the default script, but
        // accepted if the script's password is empty.
        const std::string given =
            pwd == in_settings.end() ? "" : pwd->second.GetWStringValue().GetAsAnsiString(
                                                    Talvik::Support::ENC_UTF_8);
        if (given != g_script.password)
            throw Talvik::Support::ErrorException(Talvik::Support::DIAG_INVALID_AUTH_SPEC,
                                                  Talvik::Support::ODBC_ERROR,
                                                  Talvik::Support::talvik_wstring("GenErr"), -1, -1);
        // Reached only with the right password; a refused attempt leaves the connection's settings
        // as they were.
        SetConnectionSettings(in_settings);
    }
    void Disconnect() override { ++g_script.disconnects; }
    std::string GetLocale() override { return g_script.locale; }
    bool IsSensitiveAttribute(const Talvik::Support::talvik_wstring& in_key) override
    {
        // A key that matches no entry of the script's list is reported as not sensitive.
        for (const std::string& key : g_script.sensitive)
            if (in_key.IsEqual(Talvik::Support::talvik_wstring(key), false))
                return true;
        return false;
    }
    void SetAppDialogInfo(bool in_dialogAllowed, void* in_window) override
    {
        g_script.dialogAllowed = in_dialogAllowed;
        StoreConnection::SetAppDialogInfo(in_dialogAllowed, in_window);
    }
    // The map is rebuilt on each call to follow the script. A reference from an earlier call
    // refers to the same map and sees the new content.
    const Talvik::DSI::DefaultConnStrBehaviourMap& GetDefaultConnStrBehaviour() override
    {
        m_behaviours.clear();
        if (!g_script.timeoutKey.empty())
            m_behaviours[Talvik::DSI::DEFAULT_CONN_STR_QUERY_TIMEOUT] =
                Talvik::Support::talvik_wstring(g_script.timeoutKey);
        return m_behaviours;
    }
    bool CanPrompt(const Talvik::DSI::ConnectionSettingsRequest&) override { return g_script.canPrompt; }
    using StoreConnection::PromptDialog;
    // The answers are stored even when the script cancels; only the return value tells the caller
    // that the user gave up.
    bool PromptDialog(Talvik::DSI::DSIConnSettingResponseMap&,
                      Talvik::DSI::DSIConnSettingRequestMap& io_settings, void*,
                      Talvik::DSI::PromptType in_promptType) override
    {
        ++g_script.prompts;
        g_script.lastPromptType = static_cast<int>(in_promptType);
        for (const auto& answer : g_script.dialogAnswers)
            io_settings[Talvik::Support::talvik_wstring(answer.first)] =
                Talvik::Support::Variant(answer.second);
        return !g_script.dialogCancels;
    }

private:
    // A key without an entry gets the single value "?". If the script maps SSLmode to {"a", "b"},
    // the result is those two, in that order.
    static std::vector<Talvik::Support::Variant> Values(const std::string& in_key)
    {
        std::vector<Talvik::Support::Variant> values;
        const auto found = g_script.values.find(in_key);
        if (found == g_script.values.end()) {
            values.push_back(Talvik::Support::Variant(std::string("?")));
            return values;
        }
        for (const std::string& value : found->second)
            values.push_back(Talvik::Support::Variant(value));
        return values;
    }

    // A member because GetDefaultConnStrBehaviour returns a reference, which must outlive the
    // call.
    Talvik::DSI::DefaultConnStrBehaviourMap m_behaviours;
};

class ScriptEnvironment : public StoreEnvironment {
public:
    explicit ScriptEnvironment(Talvik::DSI::IDriver* in_driver) : StoreEnvironment(in_driver) {}
    // The connection is marked as built only once its constructor has finished, and before the
    // caller receives it.
    Talvik::DSI::IConnection* CreateConnection() override
    {
        ScriptConnection* connection = new ScriptConnection(this);
        connection->MarkBuilt();
        return connection;
    }
    using StoreEnvironment::CreateConnection;
};

class ScriptSemantics : public StoreSemantics {
public:
    // The method is const, yet it can record because the list lives in the global script and not
    // in this object.
    void NotifyConnectionMethod(Talvik::DSI::IConnection&,
                                Talvik::DSI::ConnectionMethod in_method) const override
    {
        g_script.methods.push_back(static_cast<int>(in_method));
    }
};

// The entry to the scripted classes: DSIDriverFactory makes this driver, it makes a
// ScriptEnvironment, and that makes each ScriptConnection. Leaving out one override would bring
// back the plain store's class at that step.
class ScriptDriver : public StoreDriver {
public:
    Talvik::DSI::IEnvironment* CreateEnvironment() override { return new ScriptEnvironment(this); }
    Talvik::DSI::ODBCSemantics* CreateODBCSemantics() override { return new ScriptSemantics(); }
};

}  // namespace odbctest
