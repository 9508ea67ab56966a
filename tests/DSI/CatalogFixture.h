// A world for the catalog pipeline tests: a driver, an environment whose ODBC
// version and API value the test chooses, a data-store connection with
// settable name-length limits and a statement over it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "ConnectionFixture.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIOutputMetadataColumnTag.h"
#include "StatementFixture.h"
#include "Variant.h"

namespace cattest {

using conntest::U8;
using stmttest::Failure;
using Talvik::Support::AttributeData;
using Talvik::Support::talvik_wstring;
using Talvik::Support::Variant;

// The connection fixture's environment, holding properties.
class CatalogEnvironment : public conntest::TestEnvironment {
public:
    explicit CatalogEnvironment(conntest::ConnDriver& in_driver) : TestEnvironment(in_driver) {}

    // A key without a value throws as the data-store environment does.
    AttributeData* GetProperty(Talvik::DSI::DSIEnvPropertyKey in_key) override
    {
        // Looks the key up without the index operator, which would insert an empty entry and turn
        // a missing property into a null pointer.
        const auto found = m_values.find(in_key);
        if (found == m_values.end())
            throw Talvik::DSI::DSIException(Talvik::Support::DIAG_GENERAL_ERROR,
                                            talvik_wstring(L"DSIEnvPropNotFound"));
        // The environment keeps ownership; the pointer is good until the same key is set again or
        // the environment ends.
        return found->second.get();
    }
    void SetProperty(Talvik::DSI::DSIEnvPropertyKey in_key, AttributeData* in_value) override
    {
        // Takes ownership of the new value and deletes the one it replaces, which ends pointers
        // handed out for that key.
        m_values[in_key].reset(in_value);
    }

private:
    std::map<Talvik::DSI::DSIEnvPropertyKey, std::unique_ptr<AttributeData>> m_values;
};

struct CatalogSettings {
    int32_t odbcVersion = 3;
    // Negative: the environment holds no API value.
    int32_t apiValue = 0;
    // Handed to the driver as an unsigned property: 1 turns the filtering of catalog results on, 0
    // turns it off.
    uint32_t filtering = 1;
};

// The constructor fills the driver and environment properties first and then makes the connection
// and statement, so both are created with the chosen settings in place.
struct CatalogWorld {
    explicit CatalogWorld(const CatalogSettings& in_settings = CatalogSettings())
    {
        using namespace Talvik::DSI;
        driver.Set(DSI_DRIVER_FILTER_CATALOG_RESULTS,
                   AttributeData::MakeNewUInt32AttributeData(in_settings.filtering));
        environment.SetProperty(DSI_ENV_ODBC_VERSION,
                                AttributeData::MakeNewInt32AttributeData(in_settings.odbcVersion));
        // A negative value leaves the key unset, so reading it throws; 0 is stored like any other
        // value.
        if (in_settings.apiValue >= 0)
            environment.SetProperty(DSI_ENV_RESERVED_4,
                                    AttributeData::MakeNewInt32AttributeData(in_settings.apiValue));
        connection.reset(new conntest::TestConnection(&environment));
        statement.reset(new stmttest::TestStatement(connection.get()));
    }

    void SetLimit(Talvik::DSI::DSIConnPropertyKey in_key, uint16_t in_value)
    {
        connection->SetProperty(in_key, AttributeData::MakeNewUInt16AttributeData(in_value));
    }

    // The order of these members matters: each is built on the one before it, and destruction runs
    // the other way, statement first and driver last.
    conntest::ConnDriver driver;
    CatalogEnvironment environment{driver};
    std::unique_ptr<conntest::TestConnection> connection;
    std::unique_ptr<stmttest::TestStatement> statement;
};

inline Variant Text(const wchar_t* in_text)
{
    // A null pointer gives a NULL argument, while L"" gives an empty string; the catalog filters
    // treat the two differently.
    return in_text ? Variant(talvik_wstring(in_text)) : Variant();
}

inline Variant Int(short in_value)
{
    return Variant(in_value);
}

inline std::string Quoted(const talvik_wstring& in_value)
{
    // NULL has no quotes, so it differs from the text 'NULL'. Quotes inside the value are not
    // doubled.
    return in_value.IsNull() ? "NULL" : "'" + U8(in_value) + "'";
}

// "tag=value; ..." in tag order.
inline std::string MapText(const Talvik::DSI::DSIMetadataRestrictions& in_map)
{
    std::string text;
    for (const auto& entry : in_map)
        text += (text.empty() ? "" : "; ") + std::to_string(entry.first) + "=" + Quoted(entry.second);
    return text;
}

}  // namespace cattest
