/*
 * Holds the state of one connection: its typed properties, the settings it was opened with, and
 * the objects that convert its data. Construction stores default properties from the property
 * table and the driver, then builds the conversion objects. Property values belong to a map, and
 * an array indexed by key mirrors the fixed ones for quick reads. The locale, data source name and
 * C character encoding are worked out on first use and remembered until Reset clears their flags.
 * A critical section guards the settings, the locale, the encoding and the filter factory, while
 * GetProperty and SetProperty take no lock themselves.
 */
#include "DSIConnection.h"

#include <algorithm>
#include <iterator>

#include "AttributeData.h"
#include "Core/DSIConnPropertyTable.h"
#include "DSIColumnMetadata.h"
#include "DSIConnProperties.h"
#include "DSIException.h"
#include "DSIExceptionUtilities.h"
#include "DSIPropertyUtilities.h"
#include "Exceptions/FuncNotSupported.h"
#include "DSIMetadataFilterFactory.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "IMessageSource.h"
#include "NumberConverter.h"
#include "TalvikAssert.h"
#include "TalvikSettingReader.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace Talvik {
namespace DSI {

using Support::AttributeData;
using Support::AttributeType;
using Support::AutoPtr;
using Support::ConnectionSetting;
using Support::CriticalSectionLock;
using Support::Variant;
using Support::talvik_wstring;

namespace {

// The string is made on first use, so it is ready even for code that runs during static
// initialisation.
const talvik_wstring& DsnKey()
{
    static const talvik_wstring s_dsn(L"DSN");
    return s_dsn;
}

// The suggested values of a setting verified without a list of its own.
const std::vector<Variant>& RequiredIndicator()
{
    static const std::vector<Variant> s_values(1, Variant(talvik_wstring(L"?")));
    return s_values;
}

// The Verify overloads without a list of suggestions pass this single "?" value, for required and
// optional settings alike.
const std::vector<Variant>& g_requiredIndicatorVec = RequiredIndicator();

// The table keeps all numbers as uint32_t, and the cast here gives back the property's own type. A
// negative default therefore works by wrapping: 65535 with ATTR_INT16 becomes -1 on the usual
// two's complement platforms. A number too large for its type is cut, so 70000 with ATTR_UINT16
// would be stored as 4464.
AttributeData* MakeNumber(AttributeType in_type, uint32_t in_number)
{
    switch (in_type) {
    case Support::ATTR_UINT16:
        return AttributeData::MakeNewUInt16AttributeData(static_cast<uint16_t>(in_number));
    case Support::ATTR_UINT32:
        return AttributeData::MakeNewUInt32AttributeData(in_number);
    case Support::ATTR_INT16:
        return AttributeData::MakeNewInt16AttributeData(static_cast<int16_t>(in_number));
    case Support::ATTR_INT32:
        return AttributeData::MakeNewInt32AttributeData(static_cast<int32_t>(in_number));
    case Support::ATTR_UINT_NATIVE:
        return AttributeData::MakeNewUIntNativeAttributeData(in_number);
    default:
        TALVIK_INVALID_ENUM(in_type);
    }
}

// Puts the key's decimal text into the message as its one parameter. Being noreturn, it lets
// GetCustomProperty end without a return statement.
[[noreturn]] void ThrowCustomPropNotFound(int in_key)
{
    TALVIK_THROW(DSIException(talvik_wstring(L"CustomPropNotFound"),
                              ParamVector(1, Support::NumberConverter::ConvertInt32ToWString(in_key))));
}

}  // namespace

// With in_setDefaultProperties false no defaults are stored, and the creator must set the
// properties itself before they are read. DSI_CONN_APP_CHAR_ENCODING is among them, as
// GetSqlCTypeMetadataFactory needs it.
DSIConnection::DSIConnection(IEnvironment* in_environment, bool in_setDefaultProperties)
    : m_environment(in_environment),
      m_transactionStateListener(nullptr),
      m_locale(Support::TalvikSettingReader::GetDriverLocale()),
      m_isLocaleSet(false),
      m_isDialogAllowed(false),
      m_parentWindowHandle(nullptr),
      m_warningListener(nullptr),
      m_dataSourceName(L""),
      m_isDataSourceNameSet(false),
      m_isBeingReset(false),
      m_isCCharEncodingSet(false)
{
    TALVIK_ASSERT(m_environment);
    // While this constructor runs, calls resolve to DSIConnection's own methods. A derived class's
    // IsValidCatalog is therefore not consulted for the default catalog.
    if (in_setDefaultProperties)
        SetDefaultPropertyValues();

    // The utility factory lives only while the conversion machinery (with the
    // type-conversion information over it) is made.
    IDriver* driver = m_environment->GetParentDriver();
    TALVIK_ASSERT(driver);
    m_valueModel = Support::CreateConnectionValueModel(
        AutoPtr<Support::UtilityFactory>(driver->CreateUtilityFactory()), *this, *this);
    // A SQL metadata factory without utilities of its own takes the
    // connection's (the C factory got its utilities above).
    Support::SqlTypeMetadataFactory* sqlMetadataFactory = m_valueModel.m_sqlTypeMetadataFactory.Get();
    // Utilities that the factory brought along are kept. Otherwise it receives a plain pointer to
    // an object that m_valueModel goes on owning.
    if (!sqlMetadataFactory->GetSqlDataTypeUtilities())
        sqlMetadataFactory->SetSqlDataTypeUtilities(m_valueModel.m_sqlDataTypeUtilities.Get());
}

DSIConnection::~DSIConnection()
{
    ClearPropertyValues();
}

Support::SharedPtr<Support::IMessageSource> DSIConnection::GetMessageSource()
{
    TALVIK_ASSERT(m_environment);
    return m_environment->GetMessageSource();
}

// Gives null until a listener has been registered.
Support::IWarningListener* DSIConnection::GetWarningListener()
{
    return m_warningListener;
}

// Just the pointer is stored, and a later call replaces it. The connection does not delete the
// listener, so it must stay alive while it is registered.
void DSIConnection::RegisterWarningListener(Support::IWarningListener* in_listener)
{
    m_warningListener = in_listener;
}

// This class has no transactions: begin, commit and rollback all refuse in the same way and do not
// notify the transaction state listener.
void DSIConnection::BeginTransaction()
{
    ThrowFuncNotSupported();
}

void DSIConnection::Commit()
{
    ThrowFuncNotSupported();
}

void DSIConnection::Rollback()
{
    ThrowFuncNotSupported();
}

// Makes a deep copy, so later changes to either map do not reach the other. It walks the map and
// not the array, and so includes keys outside the fixed range. The target is emptied first, so it
// must not be this connection's own map.
void DSIConnection::ClonePropertyMap(DSIConnPropertyMap& out_properties)
{
    out_properties.DeleteClear();
    for (const DSIConnPropertyMap::MapType::value_type& entry : m_propertyMap.GetMap())
        out_properties.TakeOwnership(entry.first, entry.second->Clone());
}

AttributeData* DSIConnection::GetCustomProperty(int in_key)
{
    ThrowCustomPropNotFound(in_key);
}

// The type is read from the value itself, so a key without a value fails with the same
// CustomPropNotFound exception.
AttributeType DSIConnection::GetCustomPropertyType(int in_key)
{
    return GetCustomProperty(in_key)->GetType();
}

bool DSIConnection::IsCustomProperty(int)
{
    return false;
}

void DSIConnection::SetCustomProperty(int in_key, AttributeData* in_value)
{
    // Ownership passes to this method even though it refuses the key, so the value must be freed
    // before the throw.
    delete in_value;
    ThrowCustomPropNotFound(in_key);
}

talvik_wstring DSIConnection::GetDataSourceName()
{
    // The flag is set even when there is no DSN, so an empty name is remembered too.
    // SetConnectionSettings does not clear the flag, so it has to run before the first call here,
    // or a Reset must come between them.
    if (!m_isDataSourceNameSet) {
        DSIConnSettingRequestMap::const_iterator dsn = m_connectionSettings.find(DsnKey());
        if (dsn != m_connectionSettings.end())
            m_dataSourceName = dsn->second.GetWStringValue();
        m_isDataSourceNameSet = true;
    }
    return m_dataSourceName;
}

std::string DSIConnection::GetLocale()
{
    // Takes the locale from the stored settings on the first call; without such a setting the
    // driver's locale from the constructor remains.
    SetLocaleIfNeeded(m_connectionSettings);
    return m_locale;
}

Support::ILogger* DSIConnection::GetLog()
{
    return GetParentEnvironment()->GetParentDriver()->GetDriverLog();
}

IMetadataFilterFactory* DSIConnection::GetMetadataFilterFactory()
{
    // The lock covers the test and the creation together, so two threads asking at once get the
    // same factory.
    CriticalSectionLock guard(m_criticalSection);
    if (m_metadataFilterFactory.IsNull())
        m_metadataFilterFactory.Attach(CreateMetadataFilterFactory());
    // Reached with null just when CreateMetadataFilterFactory supplied nothing. Nothing is
    // remembered in that case, so the next call tries again.
    if (m_metadataFilterFactory.IsNull()) {
        TALVIK_THROW(DSIException(
            talvik_wstring(L"GenErr1"),
            ParamVector(1, talvik_wstring(
                               L"Talvik::DSI::DSIConnection::GetMetadataFilterFactory returned NULL"))));
    }
    return m_metadataFilterFactory.Get();
}

IEnvironment* DSIConnection::GetParentEnvironment()
{
    TALVIK_ASSERT(m_environment);
    return m_environment;
}

AttributeData* DSIConnection::GetProperty(DSIConnPropertyKey in_key)
{
    // The cast also sends negative keys to the map: -1 becomes 4294967295, which is outside the
    // array. Keys in the fixed range are read from the array and need no search.
    AttributeData* value = static_cast<uint32_t>(in_key) < DSI_CONN_KEY_COUNT
                               ? m_propertyValues[in_key]
                               : m_propertyMap.Get(in_key);
    if (!value) {
        TALVIK_THROW(DSIException(
            talvik_wstring(L"DSIConnPropNotFound"),
            ParamVector(1, DSIConnProperties::GetInstance().GetPropertyName(in_key))));
    }
    // The value still belongs to the connection, so callers must not delete it, and should not
    // hold on to it across a SetProperty for the same key.
    return value;
}

void DSIConnection::SetProperty(DSIConnPropertyKey in_key, AttributeData* in_value)
{
    TALVIK_ASSERT(in_value);
    // Takes ownership at once, so that a refused catalog is freed when the exception leaves.
    AutoPtr<AttributeData> value(in_value);
    // Reset puts defaults back without asking IsValidCatalog. At other times the catalog value
    // must be a wide string, since its text is dereferenced here.
    if (in_key == DSI_CONN_CURRENT_CATALOG && !m_isBeingReset) {
        const talvik_wstring& catalog = *value->GetWStringValue();
        if (!IsValidCatalog(catalog)) {
            TALVIK_THROW(InvalidCatalogException(DSI_ERROR, talvik_wstring(L"InvalidCurrentCatalog"),
                                                 ParamVector(1, catalog)));
        }
    }
    // Detach empties the holder, so the pointer for the array has to be taken before it.
    AttributeData* stored = value.Get();
    m_propertyMap.TakeOwnership(in_key, value.Detach());
    // The array must follow each change of the map, or GetProperty would go on returning the
    // earlier object for this key.
    if (static_cast<uint32_t>(in_key) < DSI_CONN_KEY_COUNT)
        m_propertyValues[in_key] = stored;
}

// The pointers returned by this getter and the similar ones below belong to m_valueModel and must
// not be deleted by the caller.
Support::SqlConverterFactory* DSIConnection::GetSqlConverterFactory()
{
    return m_valueModel.m_sqlConverterFactory.Get();
}

Support::SqlDataFactory* DSIConnection::GetSqlDataFactory()
{
    return m_valueModel.m_sqlDataFactory.Get();
}

Support::SqlDataTypeUtilities* DSIConnection::GetSqlDataTypeUtilities()
{
    return m_valueModel.m_sqlDataTypeUtilities.Get();
}

Support::SqlTypeMetadataFactory* DSIConnection::GetSqlTypeMetadataFactory()
{
    return m_valueModel.m_sqlTypeMetadataFactory.Get();
}

Support::SqlCDataTypeUtilities* DSIConnection::GetSqlCDataTypeUtilities()
{
    return m_valueModel.m_sqlCDataTypeUtilities.Get();
}

Support::SqlCTypeMetadataFactory* DSIConnection::GetSqlCTypeMetadataFactory()
{
    CriticalSectionLock guard(m_criticalSection);
    // The encoding is applied on the first request, which leaves time to set the property after
    // construction. A change made later has no effect on the factory until Reset clears the flag.
    // If GetProperty throws, the flag stays false and the next call tries again.
    if (!m_isCCharEncodingSet) {
        m_valueModel.m_sqlCTypeMetadataFactory->SetCCharEncoding(static_cast<Support::EncodingType>(
            GetProperty(DSI_CONN_APP_CHAR_ENCODING)->GetInt16Value()));
        m_isCCharEncodingSet = true;
    }
    return m_valueModel.m_sqlCTypeMetadataFactory.Get();
}

Support::TypeConversionInfo* DSIConnection::GetTypeConversionInfo()
{
    return m_valueModel.m_typeConversionInfo.Get();
}

Support::SqlCDataPool* DSIConnection::GetSqlCDataPool()
{
    return m_valueModel.m_sqlCDataPool.Get();
}

bool DSIConnection::IsSensitiveAttribute(const talvik_wstring& in_key)
{
    return IConnection::IsCredentialAttribute(in_key);
}

void DSIConnection::RegisterTransactionStateListener(ITransactionStateListener* in_listener)
{
    m_transactionStateListener = in_listener;
}

// Overwrites properties that have a default and then lets DoReset do its part. The property map is
// not cleared here, so values without a default survive this step, and the stored connection
// settings are kept as well.
void DSIConnection::Reset()
{
    TALVIK_ASSERT(!m_isBeingReset);
    m_isBeingReset = true;
    // Clearing these flags makes the encoding, data source name and locale be worked out again on
    // next use. The old name and locale text stay in place if the settings offer no replacement.
    m_isCCharEncodingSet = false;
    m_isDataSourceNameSet = false;
    m_isLocaleSet = false;
    try {
        SetDefaultPropertyValues();
        DoReset();
    } catch (...) {
        // Without this the flag would stay set after a failure: SetProperty would skip its catalog
        // check from then on, and the next Reset would meet the assertion above.
        m_isBeingReset = false;
        throw;
    }
    m_isBeingReset = false;
}

void DSIConnection::ToNativeSQL(const talvik_wstring& in_sql, talvik_wstring& out_nativeSql)
{
    // The SQL text passes through unchanged.
    out_nativeSql = in_sql;
}

void DSIConnection::OnCancel() {}

void DSIConnection::ClearCancel() {}

ConnectionSettingInfoMap& DSIConnection::GetConnectionSettingInfo()
{
    return m_connectionSettingInfo;
}

// Both values are just held for the getters below; the window handle is not owned.
void DSIConnection::SetAppDialogInfo(bool in_dialogAllowed, void* in_parentWindow)
{
    m_isDialogAllowed = in_dialogAllowed;
    m_parentWindowHandle = in_parentWindow;
}

// Returns a new object that GetMetadataFilterFactory attaches to its owning pointer, so other
// callers would have to free the result themselves.
IMetadataFilterFactory* DSIConnection::CreateMetadataFilterFactory()
{
    return new DSIDefaultMetadataFilterFactory(this);
}

// Accepts any catalog, so in this class the check in SetProperty does not refuse one.
bool DSIConnection::IsValidCatalog(const talvik_wstring&)
{
    return true;
}

bool DSIConnection::IsDialogAllowed()
{
    return m_isDialogAllowed;
}

void* DSIConnection::GetParentWindowHandle()
{
    return m_parentWindowHandle;
}

void DSIConnection::SetDefaultPropertyValues()
{
    // The loops below skip entries of kind CONN_BY_UTILITIES, so such properties get their values
    // from these four calls and not from the table.
    DSIPropertyUtilities::SetCatalogSupport(this, true);
    DSIPropertyUtilities::SetReadOnly(this, true);
    DSIPropertyUtilities::SetSchemaSupport(this, true);
    DSIPropertyUtilities::SetStoredProcedureSupport(this, false);

    // The plain defaults by type, then the copies of driver properties.
    static const AttributeType s_typeOrder[] = {Support::ATTR_WSTRING, Support::ATTR_UINT16,
                                                Support::ATTR_UINT32,  Support::ATTR_INT16,
                                                Support::ATTR_INT32,   Support::ATTR_UINT_NATIVE};
    // Goes through the whole table once per type. An entry whose type is not in s_typeOrder gets
    // no default here, so a new attribute type has to be added to that list.
    for (AttributeType type : s_typeOrder) {
        for (int32_t k = 1; k < DSI_CONN_KEY_COUNT; ++k) {
            const ConnPropertyEntry& entry = GetConnPropertyEntry(static_cast<DSIConnPropertyKey>(k));
            // CONN_NO_DEFAULT is not filtered out and has no case in StoreDefault, so entries from
            // key 1 up with a listed type must have a real default.
            if (entry.type == type && entry.kind != CONN_DRIVER && entry.kind != CONN_BY_UTILITIES)
                StoreDefault(static_cast<DSIConnPropertyKey>(k));
        }
    }
    // Entries copied from the driver are stored whatever their declared type, since the copy
    // brings its own.
    for (int32_t k = 1; k < DSI_CONN_KEY_COUNT; ++k) {
        if (GetConnPropertyEntry(static_cast<DSIConnPropertyKey>(k)).kind == CONN_DRIVER)
            StoreDefault(static_cast<DSIConnPropertyKey>(k));
    }
}

// Stores through SetProperty, so the map and the array are both updated and a default catalog is
// subject to the same check as any other.
void DSIConnection::StoreDefault(DSIConnPropertyKey in_key)
{
    const ConnPropertyEntry& entry = GetConnPropertyEntry(in_key);
    switch (entry.kind) {
    case CONN_TEXT:
        SetProperty(in_key, AttributeData::MakeNewWStringAttributeData(talvik_wstring(entry.text)));
        break;
    case CONN_NUMBER:
        SetProperty(in_key, MakeNumber(entry.type, entry.number));
        break;
    case CONN_COLLATION_SEQ: {
        talvik_wstring collationSeq;
        FindDefaultCollationSeq(collationSeq);
        SetProperty(in_key, AttributeData::MakeNewWStringAttributeData(collationSeq));
        break;
    }
    case CONN_APP_ENCODING:
        // Stored as a 16-bit integer because GetSqlCTypeMetadataFactory reads it back with
        // GetInt16Value. The encoding is the one in force when the defaults are stored.
        SetProperty(in_key, AttributeData::MakeNewInt16AttributeData(
                                static_cast<int16_t>(talvik_wstring::s_appCharEncoding)));
        break;
    case CONN_DRIVER: {
        // The copy keeps the type the driver gave its property.
        AttributeData* driverValue = GetParentEnvironment()->GetParentDriver()->GetProperty(
            static_cast<DSIDriverPropertyKey>(entry.number));
        TALVIK_ASSERT(driverValue);
        // The driver's object cannot be stored itself, as the property map deletes what it holds.
        SetProperty(in_key, driverValue->Clone());
        break;
    }
    default:
        TALVIK_INVALID_ENUM(entry.kind);
    }
}

void DSIConnection::ClearPropertyValues()
{
    m_propertyMap.DeleteClear();
    // The array points at the objects just deleted, so its slots must go back to null, which
    // GetProperty treats as not set.
    std::fill(std::begin(m_propertyValues), std::end(m_propertyValues), nullptr);
}

// Replaces the stored settings with those that the default connection string behaviours name, plus
// the DSN; other settings in the request are dropped. The stored map is cleared before in_settings
// is read, so the two must not be the same object.
void DSIConnection::SetConnectionSettings(const DSIConnSettingRequestMap& in_settings)
{
    CriticalSectionLock guard(m_criticalSection);
    m_connectionSettings.clear();
    for (const DefaultConnStrBehaviourMap::value_type& behaviour : GetDefaultConnStrBehaviour()) {
        DSIConnSettingRequestMap::const_iterator found = in_settings.find(behaviour.second);
        if (found != in_settings.end())
            m_connectionSettings.insert(*found);
    }
    DSIConnSettingRequestMap::const_iterator dsn = in_settings.find(DsnKey());
    // If a behaviour has already brought in the DSN, this insert changes nothing.
    if (dsn != in_settings.end())
        m_connectionSettings.insert(*dsn);
}

void DSIConnection::SetLocaleIfNeeded(const DSIConnSettingRequestMap& in_settings)
{
    CriticalSectionLock guard(m_criticalSection);
    // The first call decides the locale; in_settings of later calls is ignored until Reset.
    if (m_isLocaleSet)
        return;
    const DefaultConnStrBehaviourMap& behaviours = GetDefaultConnStrBehaviour();
    // The behaviour map gives the name under which the locale appears in the settings. If that
    // name or the setting is missing, m_locale keeps its value.
    DefaultConnStrBehaviourMap::const_iterator key = behaviours.find(DEFAULT_CONN_STR_LOCALE);
    if (key != behaviours.end()) {
        DSIConnSettingRequestMap::const_iterator locale = in_settings.find(key->second);
        if (locale != in_settings.end())
            m_locale = locale->second.GetStringValue();
    }
    // Set even when no locale was found, so the search is not repeated.
    m_isLocaleSet = true;
}

void DSIConnection::FindDefaultCollationSeq(talvik_wstring& out_collationSeq)
{
    talvik_wstring sequence(std::string(
        talvik_wstring::GetEncodingName(talvik_wstring::s_databaseWCharEncoding)));
    // Encoding name E and collation name C give E_C. With an empty encoding name the result is
    // plain C, without a leading underscore.
    if (sequence.GetLength() > 0)
        sequence += talvik_wstring(L"_");
    sequence += DSIColumnMetadata::GetDefaultCollation()->GetCollationName();
    out_collationSeq = sequence;
}

// On success out_value points into in_settings and is valid only while that entry exists. When the
// name is missing it is left unchanged, so callers start it at null.
bool DSIConnection::GetOptionalSetting(const talvik_wstring& in_name,
                                       const DSIConnSettingRequestMap& in_settings,
                                       const Variant** out_value)
{
    DSIConnSettingRequestMap::const_iterator found = in_settings.find(in_name);
    if (found == in_settings.end())
        return false;
    *out_value = &found->second;
    return true;
}

const Variant& DSIConnection::GetOptionalSettingOrDefault(const talvik_wstring& in_name,
                                                          const DSIConnSettingRequestMap& in_settings,
                                                          const Variant& in_default)
{
    const Variant* value = nullptr;
    // Returns a reference to the map's value or to in_default, without a copy. A temporary passed
    // as the default is gone at the end of the caller's full expression, so the result must not be
    // kept beyond it.
    return GetOptionalSetting(in_name, in_settings, &value) ? *value : in_default;
}

const Variant& DSIConnection::GetRequiredSetting(const talvik_wstring& in_name,
                                                 const DSIConnSettingRequestMap& in_settings)
{
    const Variant* value = nullptr;
    // The helper has to leave by exception, since value is still null at this point. A setting
    // that is present but empty passes as found.
    if (!GetOptionalSetting(in_name, in_settings, &value))
        DSIExceptionUtilities::DSIThrowRequiredSettingNotFoundException(in_name);
    return *value;
}

// The four Verify overloads differ just in the status and the suggestions they hand to
// VerifySetting.
bool DSIConnection::VerifyRequiredSetting(const talvik_wstring& in_name,
                                          const DSIConnSettingRequestMap& in_settings,
                                          DSIConnSettingResponseMap& io_response, bool in_allowEmpty)
{
    return VerifySetting(Support::SETTING_REQUIRED, in_name, in_settings, g_requiredIndicatorVec,
                         io_response, in_allowEmpty);
}

bool DSIConnection::VerifyRequiredSetting(const talvik_wstring& in_name,
                                          const DSIConnSettingRequestMap& in_settings,
                                          const std::vector<Variant>& in_suggestedValues,
                                          DSIConnSettingResponseMap& io_response, bool in_allowEmpty)
{
    return VerifySetting(Support::SETTING_REQUIRED, in_name, in_settings, in_suggestedValues,
                         io_response, in_allowEmpty);
}

// A missing optional setting also returns false and is added to the response; the status recorded
// there tells it from a required one.
bool DSIConnection::VerifyOptionalSetting(const talvik_wstring& in_name,
                                          const DSIConnSettingRequestMap& in_settings,
                                          DSIConnSettingResponseMap& io_response, bool in_allowEmpty)
{
    return VerifySetting(Support::SETTING_OPTIONAL, in_name, in_settings, g_requiredIndicatorVec,
                         io_response, in_allowEmpty);
}

bool DSIConnection::VerifyOptionalSetting(const talvik_wstring& in_name,
                                          const DSIConnSettingRequestMap& in_settings,
                                          const std::vector<Variant>& in_suggestedValues,
                                          DSIConnSettingResponseMap& io_response, bool in_allowEmpty)
{
    return VerifySetting(Support::SETTING_OPTIONAL, in_name, in_settings, in_suggestedValues,
                         io_response, in_allowEmpty);
}

// Returns true for a usable setting and leaves io_response alone. Otherwise it adds a description
// of what is wanted and returns false. A setting present as an empty string counts as usable with
// in_allowEmpty true, but is asked for again with it false.
bool DSIConnection::VerifySetting(Support::ConnectionSettingStatus in_status,
                                  const talvik_wstring& in_name,
                                  const DSIConnSettingRequestMap& in_settings,
                                  const std::vector<Variant>& in_suggestedValues,
                                  DSIConnSettingResponseMap& io_response, bool in_allowEmpty)
{
    DSIConnSettingRequestMap::const_iterator found = in_settings.find(in_name);
    if (found != in_settings.end() &&
        (in_allowEmpty || !found->second.GetStringValue().empty()))
        return true;

    // Held by an owning pointer while it is filled, so an exception on the way frees it; Detach
    // then hands it to the response map.
    AutoPtr<ConnectionSetting> setting(new ConnectionSetting(in_status));
    setting->SetLabel(in_name);
    setting->SetAllowEmpty(in_allowEmpty);
    for (const Variant& value : in_suggestedValues)
        setting->InsertValue(value);
    io_response.TakeOwnership(in_name, setting.Detach());
    return false;
}

}  // namespace DSI
}  // namespace Talvik
