/*
 * Keeps the driver's settings in one process-wide store with case-insensitive keys, filled from an
 * INI file at the first read and by direct calls. Static methods reach the single instance under
 * one recursive lock, and the Internal_ methods expect that lock to be held. A protected value is
 * not replaced by the INI file, and listeners of a key hear of a change before it is stored. File
 * name, section and environment variable must be set before the first read, because the file is
 * loaded once until Finalize. The named getters turn the stored text into encodings, paths and
 * flags.
 */
#include "TalvikSettingReader.h"

#include <stdexcept>
#include <sys/stat.h>

#include "DMCharacteristics.h"
#include "ErrorException.h"
#include "ICUUtils.h"
#include "INotifiable.h"
#include "IniFileConfigurationReader.h"
#include "NumberConverter.h"
#include "Platform.h"
#include "SingletonWrapperT.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "Variant.h"
#include "WideStreamConverter.h"
#include "trace.h"
#include "tstring.h"

namespace Talvik {
namespace Support {

namespace {

// The stored setting has the opposite sense of the accessors: "true" switches the optimized
// converter off, so both accessors and the listener negate it.
const char* const OPTIMIZED_CONVERTER_KEY = "DisableOptimizedEncodingConverter";

// A strict less-than for the ordered containers: two keys are the same when neither is less than
// the other. Both sides are decoded from UTF-8 first so that letters outside ASCII can be folded.
bool UnicodeCompare(const std::string& in_left, const std::string& in_right,
                    talvik_wstring::CaseInsensitiveBehaviour in_behaviour)
{
    talvik_wstring left, right;
    left.SetFromUTF8(in_left);
    right.SetFromUTF8(in_right);
    return left.Compare(right, in_behaviour) < 0;
}

bool TalvikWStringCompare(const std::string& in_left, const std::string& in_right)
{
    return UnicodeCompare(in_left, in_right, talvik_wstring::CASE_INSENSITIVE_DEFAULT);
}

bool TalvikWStringCompareTurkish(const std::string& in_left, const std::string& in_right)
{
    return UnicodeCompare(in_left, in_right, talvik_wstring::CASE_INSENSITIVE_FOLD_DOTTED_I);
}

// A null string becomes an empty one and is not handed to the conversion.
std::string Utf8(const talvik_wstring& in_text)
{
    return in_text.IsNull() ? std::string() : in_text.GetAsAnsiString(ENC_UTF_8);
}

// The text goes to standard error before the throw, so it is seen whatever becomes of the
// exception.
[[noreturn]] void ThrowStartupError(const char* in_text)
{
    Platform::LogToStdErr(in_text);
    TALVIK_THROW(StartupInitException(LocalizableDiagnostic(talvik_wstring(in_text), 0)));
}

// The driver-manager description of start-up, when it exists.
const DMCharacteristics* DMInfo()
{
    // Callers must be ready for null, which means that no driver-manager information has been
    // recorded.
    return SingletonWrapperT<DMCharacteristics>::HasInstance()
               ? SingletonWrapperT<DMCharacteristics>::GetInstance()
               : nullptr;
}

}  // namespace

bool TalvikSettingReader::KeyComparator::DefaultCompare(const std::string& in_left,
                                                        const std::string& in_right)
{
    // ASCII only, as strcasecmp in the C locale: the host's locale may be
    // Turkish, where strcasecmp tells "I" from "i".
    const size_t n = in_left.size() < in_right.size() ? in_left.size() : in_right.size();
    // "LogPath" and "LOGPATH" come out equal, as neither is less. Where one key is a prefix of the
    // other the length decides, so "LogFile" sorts before "LogFileSize". Working on unsigned bytes
    // places UTF-8 bytes above 0x7F after all ASCII.
    for (size_t k = 0; k < n; ++k) {
        unsigned char a = static_cast<unsigned char>(in_left[k]);
        unsigned char b = static_cast<unsigned char>(in_right[k]);
        if (a >= 'A' && a <= 'Z')
            a = static_cast<unsigned char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b - 'A' + 'a');
        if (a != b)
            return a < b;
    }
    return in_left.size() < in_right.size();
}

TalvikSettingReader& TalvikSettingReader::Instance()
{
    // Never destroyed: settings may be read by other objects' destructors at exit.
    static TalvikSettingReader* s_instance = new TalvikSettingReader();
    return *s_instance;
}

CriticalSection& TalvikSettingReader::Lock()
{
    // Never destroyed, like the store it guards.
    static CriticalSection* s_criticalSection = new CriticalSection();
    return *s_criticalSection;
}

TalvikSettingReader::TalvikSettingReader()
    : m_keyComparatorType(KEY_COMPARE_ASCII_NOCASE),
      m_configurationListener(nullptr),
      m_isLoaded(false)
{
    // Start-up and Finalize share this routine, so a finalized reader is in the same state as a
    // new one. It also gives the containers their comparator.
    Internal_Clear();
}

TalvikSettingReader::~TalvikSettingReader()
{
    // Unregistering an unknown pair aborts, so this depends on Internal_Clear having registered
    // the listener beforehand.
    Internal_UnregisterListener(m_optimizedEncoderListener, OPTIMIZED_CONVERTER_KEY);
}

// Drops all settings, protections and listeners without telling any listener. Anyone registered
// before must not unregister afterwards, since that pair is no longer known and
// Internal_UnregisterListener would abort.
void TalvikSettingReader::Internal_Clear()
{
    m_keyComparatorType = KEY_COMPARE_ASCII_NOCASE;
    const KeyComparator cmp(&KeyComparator::DefaultCompare);
    m_configurationListener = nullptr;
    m_isLoaded = false;
    m_driverDefaultLocale = "en-US";
    // Assigning a new map also replaces the comparator, which undoes an earlier
    // Internal_OverrideKeyComparator.
    m_customSettings = SettingsMap(cmp);
    m_protectedKeys = KeySet(cmp);
    m_configurationIniFile = std::string();
    m_configurationSection = std::string();
    m_unixConfigEnvVariable = std::string();
    m_listeners = ListenerMap(cmp);
    // Has to follow the replacement of m_listeners, or the registration would be thrown away with
    // the old map.
    Internal_RegisterListener(m_optimizedEncoderListener, OPTIMIZED_CONVERTER_KEY);
}

// Finds or creates the entry, tells the listeners, stores the value and then protects the key.
// Protection holds only against the INI file: a later call here still overwrites the value.
void TalvikSettingReader::Internal_SetSetting(const std::string& in_name,
                                              const std::string& in_value, bool in_protect,
                                              bool in_notify)
{
    TALVIK_ASSERT(!in_name.empty());
    SettingsMap::iterator it = m_customSettings.find(in_name);
    if (it == m_customSettings.end())
        it = m_customSettings.insert(SettingsMap::value_type(in_name, std::string())).first;
    // A new entry starts out empty, so setting an unknown key to the empty string counts as no
    // change and tells nobody.
    if (it->second != in_value) {
        if (in_notify) {
            ListenerMap::iterator lit = m_listeners.find(in_name);
            if (lit != m_listeners.end()) {
                // The lock is recursive, so a listener may register or unregister
                // listeners (itself too) while it is told: walk a copy, and skip
                // a listener that an earlier one has unregistered meanwhile.
                const std::vector<Listener*> snapshot(lit->second);
                const std::string oldValue(it->second);
                for (std::vector<Listener*>::const_iterator vecIt = snapshot.begin();
                     vecIt != snapshot.end(); ++vecIt) {
                    TALVIK_ASSERT(*vecIt);
                    if (IsRegistered(**vecIt, in_name))
                        (*vecIt)->OnSettingChanged(in_name, oldValue, in_value);
                }
                // A listener may have rebuilt the map (a new key comparator).
                it = m_customSettings.find(in_name);
                if (it == m_customSettings.end())
                    it = m_customSettings.insert(SettingsMap::value_type(in_name, std::string()))
                             .first;
            }
        }
        // Stored only after the listeners have run: one that reads the setting meanwhile still
        // gets the old value and must use the new one from its argument. If a listener throws, the
        // old value stays.
        it->second = in_value;
    }
    // Outside the comparison above, so a key is protected even when its value did not change.
    if (in_protect)
        m_protectedKeys.insert(in_name);
}

// Decides where the INI file lies, reads it and merges it into the store. A path in the
// environment variable comes first, then the driver's own directory; failing both, the reader gets
// an empty directory.
void TalvikSettingReader::LoadIniFile()
{
    talvik_wstring directory(std::string(""));
    talvik_wstring fileName = m_configurationIniFile;
    const talvik_wstring section = m_configurationSection;

    const std::string variable =
        m_unixConfigEnvVariable.IsNull()
            ? std::string()
            : m_unixConfigEnvVariable.GetAsAnsiString(talvik_wstring::s_appCharEncoding);
    char* value = nullptr;
    if (!variable.empty())
        Talvik::talvik_getenv(&value, nullptr, variable.c_str());
    // "/etc/app/driver.ini" is split into directory "/etc/app" and file "driver.ini". A value
    // without a slash replaces only the file name and leaves the directory empty.
    if (value) {
        const std::string text(value);
        const std::string::size_type slash = text.rfind('/');
        if (slash == std::string::npos) {
            fileName = talvik_wstring(text);
        } else {
            directory = talvik_wstring(text.substr(0, slash));
            fileName = talvik_wstring(text.substr(slash + 1));
        }
    } else {
        // The driver's directory is chosen only if the INI file really exists there. Its path is
        // expected to end in a separator: the file name is appended directly for the check, and
        // the last character is cut off for the reader.
        const std::string driverDir = Utf8(DirectoryUtil::GetDirectoryPath());
        struct stat st;
        if (!driverDir.empty() && stat((driverDir + Utf8(fileName)).c_str(), &st) == 0)
            directory = talvik_wstring(driverDir.substr(0, driverDir.size() - 1));
    }

    // Both the ASCII and the Unicode comparator use the default wide-string folding here, so keys
    // within the file may be matched more loosely than in the store.
    ConfigurationMap map(talvik_wstring::CaseInsensitiveComparator(
        m_keyComparatorType == KEY_COMPARE_TURKISH_NOCASE
            ? talvik_wstring::CASE_INSENSITIVE_FOLD_DOTTED_I
            : talvik_wstring::CASE_INSENSITIVE_DEFAULT));
    IniFileConfigurationReader reader(false);
    reader.LoadConfiguration(map, directory, fileName, &section);

    for (ConfigurationMap::const_iterator it = map.begin(); it != map.end(); ++it) {
        const std::string key = Utf8(it->first);
        const std::string text = it->second.GetStringValue();
        TALVIK_TRACE(2, "k=\"%s\" v=\"%s\"", key.c_str(), text.c_str());
        // Skipped because Internal_SetSetting asserts a name that is not empty.
        if (key.empty()) {
            TALVIK_TRACE(1, "Config setting with empty name returned from INI file, with value \"%s\"",
                         text.c_str());
            continue;
        }
        // A value set in code with protection wins over the file. An unprotected one, even if set
        // earlier, is replaced by the file's value.
        if (!m_protectedKeys.count(key)) {
            Internal_SetSetting(key, text, false);
        } else {
            TALVIK_TRACE(2, "Already set (not to be overriden): k=\"%s\"", key.c_str());
            TALVIK_ASSERT(m_customSettings.count(key));
        }
    }
    if (map.empty())
        TALVIK_TRACE(2, "configMap was empty.");
    // Set last, so if reading throws, the next read tries again. A file without settings counts as
    // loaded.
    m_isLoaded = true;
}

std::string TalvikSettingReader::Internal_ReadSetting(const std::string& in_valueName)
{
    TALVIK_ASSERT(!in_valueName.empty());
    // Loading waits for the first read, which leaves time to set the file name, the section and
    // protected values.
    if (!m_isLoaded)
        LoadIniFile();
    SettingsMap::const_iterator it = m_customSettings.find(in_valueName);
    if (it != m_customSettings.end())
        return it->second;
    // Remembers the unknown key with an empty value, so callers cannot tell a missing setting from
    // an empty one. It equals the value of a fresh entry, so no listener is told.
    Internal_SetSetting(in_valueName, std::string(), false);
    return std::string();
}

// Compares addresses, so a listener is recognised as an object and not by its content.
bool TalvikSettingReader::IsRegistered(const Listener& in_listener, const std::string& in_key) const
{
    ListenerMap::const_iterator it = m_listeners.find(in_key);
    if (it == m_listeners.end())
        return false;
    for (const Listener* l : it->second)
        if (l == &in_listener)
            return true;
    return false;
}

// The store keeps a plain pointer, so the listener must stay alive until it is unregistered or the
// store is cleared. One listener may watch several keys, but each pair only once.
void TalvikSettingReader::Internal_RegisterListener(Listener& in_listener, const std::string& in_key)
{
    ListenerMap::iterator it = m_listeners.find(in_key);
    if (it != m_listeners.end()) {
        for (Listener* l : it->second)
            if (l == &in_listener)
                TALVIK_ABORT("Attempted to register same <Listener, Key> combination twice.");
        it->second.push_back(&in_listener);
        return;
    }
    m_listeners.insert(ListenerMap::value_type(in_key, std::vector<Listener*>(1, &in_listener)));
}

void TalvikSettingReader::Internal_UnregisterListener(Listener& in_listener,
                                                      const std::string& in_key)
{
    ListenerMap::iterator it = m_listeners.find(in_key);
    if (it == m_listeners.end())
        TALVIK_ABORT("Attempted to unregister <Listener, Key> combination which wasn't registered. "
                     "(No listeners on that key)");
    std::vector<Listener*>& v = it->second;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == &in_listener) {
            // Moving the last pointer into the gap avoids shifting the rest but changes the order
            // of the listeners, so none may depend on being told before another. An emptied list
            // stays in the map.
            std::swap(v[i], v.back());
            v.pop_back();
            return;
        }
    }
    TALVIK_ABORT("Attempted to unregister <Listener, Key> combination which wasn't registered.");
}

// An ordered container cannot change its comparator while it holds keys, so all three are rebuilt
// under the new rule and then exchanged.
void TalvikSettingReader::Internal_OverrideKeyComparator(KeyComparatorType in_type)
{
    if (in_type == m_keyComparatorType)
        return;
    KeyComparator::CompareFunction fn;
    switch (in_type) {
    case KEY_COMPARE_ASCII_NOCASE:
        fn = &KeyComparator::DefaultCompare;
        break;
    case KEY_COMPARE_UNICODE_NOCASE:
        fn = &TalvikWStringCompare;
        break;
    case KEY_COMPARE_TURKISH_NOCASE:
        fn = &TalvikWStringCompareTurkish;
        break;
    default:
        TALVIK_INVALID_ENUM(in_type);
    }
    const KeyComparator cmp(fn);
    SettingsMap settings(cmp);
    for (const SettingsMap::value_type& e : m_customSettings)
        settings.insert(e);
    KeySet protectedKeys(cmp);
    for (const std::string& k : m_protectedKeys)
        protectedKeys.insert(k);
    ListenerMap listeners(cmp);
    for (const ListenerMap::value_type& e : m_listeners)
        listeners.insert(e);
    // Keys that differed under the old rule may be equal under the new one; insert then keeps the
    // first and the size shrinks. The exception comes before any swap, so the store stays as it
    // was. Protected keys need no check of their own, because each of them is also a key of the
    // settings.
    if (settings.size() < m_customSettings.size())
        TALVIK_THROW(std::runtime_error("Overriding key comparator merged existing settings!"));
    if (listeners.size() < m_listeners.size())
        TALVIK_ABORT("Should never happen.");
    // swap exchanges the comparators along with the contents.
    m_customSettings.swap(settings);
    m_protectedKeys.swap(protectedKeys);
    m_listeners.swap(listeners);
    m_keyComparatorType = in_type;
}

// Only the name changes: a file already loaded is not read again, so this belongs before the first
// read. The configuration listener is notified while the caller's lock is still held.
void TalvikSettingReader::Internal_SetConfigurationIniFile(const talvik_wstring& in_iniFile)
{
    m_configurationIniFile = in_iniFile;
    if (m_configurationListener)
        m_configurationListener->Notify();
}

void TalvikSettingReader::Internal_SetUnixConfigEnvVariable(const talvik_wstring& in_envVariable)
{
    m_unixConfigEnvVariable = in_envVariable;
}

talvik_wstring TalvikSettingReader::Internal_GetUnixConfigEnvVariable() const
{
    return m_unixConfigEnvVariable;
}

void TalvikSettingReader::Internal_SetConfigurationListener(INotifiable* in_listener)
{
    // The pointer is borrowed, not owned, and null ends the notifications. Internal_Clear also
    // resets it.
    m_configurationListener = in_listener;
}

void TalvikSettingReader::InitializeInstance(const talvik_wstring& in_iniFile,
                                             const talvik_wstring& in_envVariable,
                                             const talvik_wstring& in_section)
{
    // Held over all three assignments so that no other thread can load the file with only part of
    // them in place. The calls below take the same lock again.
    CriticalSectionLock lock(Lock());
    SetConfigurationBranding(in_iniFile);
    SetUnixConfigEnvVariable(in_envVariable);
    Instance().m_configurationSection = in_section;
}

void TalvikSettingReader::SetConfigurationIniFile(const talvik_wstring& in_iniFile)
{
    CriticalSectionLock lock(Lock());
    Instance().Internal_SetConfigurationIniFile(in_iniFile);
}

void TalvikSettingReader::SetConfigurationBranding(const talvik_wstring& in_iniFile)
{
    SetConfigurationIniFile(in_iniFile);
}

talvik_wstring TalvikSettingReader::GetConfigurationIniFile()
{
    CriticalSectionLock lock(Lock());
    return Instance().m_configurationIniFile;
}

talvik_wstring TalvikSettingReader::GetConfigurationBranding() { return GetConfigurationIniFile(); }

void TalvikSettingReader::SetUnixConfigEnvVariable(const talvik_wstring& in_envVariable)
{
    CriticalSectionLock lock(Lock());
    Instance().Internal_SetUnixConfigEnvVariable(in_envVariable);
}

talvik_wstring TalvikSettingReader::GetUnixConfigEnvVariable()
{
    CriticalSectionLock lock(Lock());
    return Instance().Internal_GetUnixConfigEnvVariable();
}

void TalvikSettingReader::SetConfigurationListener(INotifiable* in_listener)
{
    CriticalSectionLock lock(Lock());
    Instance().Internal_SetConfigurationListener(in_listener);
}

void TalvikSettingReader::SetDriverDefaultLocale(const std::string& in_locale)
{
    CriticalSectionLock lock(Lock());
    Instance().m_driverDefaultLocale = in_locale;
}

std::string TalvikSettingReader::ReadSetting(const std::string& in_key)
{
    CriticalSectionLock lock(Lock());
    return Instance().Internal_ReadSetting(in_key);
}

void TalvikSettingReader::SetSetting(const std::string& in_key, const std::string& in_value,
                                     bool in_protect)
{
    CriticalSectionLock lock(Lock());
    Instance().Internal_SetSetting(in_key, in_value, in_protect);
}

// For changes that the listeners of the key must not react to. The key is not protected, so a
// later INI load can still replace the value.
void TalvikSettingReader::SetSettingWithoutNotifying(const std::string& in_key,
                                                     const std::string& in_value)
{
    CriticalSectionLock lock(Lock());
    Instance().Internal_SetSetting(in_key, in_value, false, false);
}

void TalvikSettingReader::RegisterListener(Listener& in_listener, const std::string& in_key)
{
    CriticalSectionLock lock(Lock());
    Instance().Internal_RegisterListener(in_listener, in_key);
}

void TalvikSettingReader::UnregisterListener(Listener& in_listener, const std::string& in_key)
{
    CriticalSectionLock lock(Lock());
    Instance().Internal_UnregisterListener(in_listener, in_key);
}

void TalvikSettingReader::OverrideKeyComparator(KeyComparatorType in_type)
{
    CriticalSectionLock lock(Lock());
    Instance().Internal_OverrideKeyComparator(in_type);
}

// The configuration names are cleared too, so they must be given again before settings are read
// from the INI file once more.
void TalvikSettingReader::Finalize()
{
    CriticalSectionLock lock(Lock());
    Instance().Internal_Clear();
}

void TalvikSettingReader::TalvikOptimizedEncoderListener::OnSettingChanged(
    const std::string&, const std::string& in_oldValue, const std::string& in_newValue)
{
    TALVIK_ASSERT(in_oldValue != in_newValue);
    const bool disable = Variant(in_newValue).GetBoolValue();
    // Before a platform exists there is nothing to switch; the setting is stored all the same and
    // can be read through GetUseTalvikOptimizedConverter.
    if (Platform::s_platform)
        Platform::s_platform->GetWStreamConverterFactory()->SetUseSiconv(!disable);
}

// Named settings.

EncodingType TalvikSettingReader::GetDriverManagerEncoding()
{
    Platform::LogToStdErr("TalvikSettingReader::GetDriverManagerEncoding()");
    std::string value;
    // A setting that cannot be read is treated as not set, so the detected or default encoding is
    // used.
    try {
        value = ReadSetting("DRIVERMANAGERENCODING");
    } catch (...) {
        value.clear();
    }
    if (!value.empty()) {
        // The names are matched exactly, case included, and the 16 and 32 bit names mean the
        // little-endian forms. Any other text is a start-up error and does not fall back to the
        // default.
        if (value == "UTF-8")
            return ENC_UTF_8;
        if (value == "UTF-16")
            return ENC_UTF_16LE;
        if (value == "UTF-32")
            return ENC_UTF_32LE;
        ThrowStartupError("DriverManagerEncoding setting is not a legal encoding.");
    }
    const DMCharacteristics* dm = DMInfo();
    // Without information on the driver manager UTF-32 is assumed; with it, GetDMEncoding decides,
    // even when the manager is unknown.
    if (!dm)
        return ENC_UTF_32LE;
    std::string message = "DriverManagerEncoding setting not loaded. ";
    if (dm->GetDMName() != DRIVERMANAGER_UNKNOWN)
        message += "Driver Manager detected. Use default encoding for " + dm->GetDMName() + ".";
    else
        message += "Driver Manager not detected. Use default encoding for iODBC.";
    Platform::LogToStdErr(message);
    return dm->GetDMEncoding();
}

EncodingType TalvikSettingReader::GetAppCharEncoding()
{
    Platform::LogToStdErr("TalvikSettingReader::GetAppCharEncoding()");
    std::string name;
    char* env = nullptr;
    Talvik::talvik_getenv(&env, nullptr, "TALVIK_APP_ANSI_ENCODING");
    // The environment variable takes precedence, and when it is found the setting is not read at
    // all.
    if (env) {
        name = env;
    } else {
        try {
            name = ReadSetting("ANSIENCODING");
        } catch (...) {
            name.clear();
        }
    }
    // ENC_INVALID tells the caller that no encoding was configured; a configured but unknown name
    // throws instead.
    if (name.empty())
        return ENC_INVALID;
    if (name == "UTF-8")
        return ENC_UTF_8;
    if (name == "UTF-16")
        return ENC_UTF_16LE;
    if (name == "UTF-32")
        return ENC_UTF_32LE;
    // Names beyond the three above are looked up through ICUUtils. An ErrorException from there
    // becomes the start-up error below, while other exceptions pass through.
    try {
        return ICUUtils::GetEncodingEnum(name);
    } catch (const ErrorException&) {
    }
    ThrowStartupError("ANSIEncoding setting is not a legal encoding.");
}

// in_default must end in a slash. With "/opt/d/", an empty setting gives "/opt/d/", the absolute
// "/msg" gives "/msg/", and the relative "msg" gives "/opt/d/msg/".
std::string TalvikSettingReader::GetErrorMessagesPath(const std::string& in_default)
{
    const std::string value = ReadSetting("ERRORMESSAGESPATH");
    if (value.empty())
        return in_default;
    if (value[0] == '/')
        return value + "/";
    return in_default + value + "/";
}

void TalvikSettingReader::SetErrorMessagesPath(const std::string& in_value)
{
    SetSetting("ERRORMESSAGESPATH", in_value, false);
}

std::string TalvikSettingReader::GetConfigErrorMessagesPath()
{
    return ReadSetting("CONFIGERRORMESSAGESPATH") + "/";
}

std::string TalvikSettingReader::GetDriverLocale()
{
    std::string value;
    try {
        value = ReadSetting("DriverLocale");
    } catch (...) {
        value.clear();
    }
    if (!value.empty())
        return value;
    // ReadSetting has released the lock by now, so it is taken again to copy the default, which is
    // "en-US" unless SetDriverDefaultLocale changed it.
    CriticalSectionLock lock(Lock());
    return Instance().m_driverDefaultLocale;
}

void TalvikSettingReader::SetDriverLocale(const std::string& in_value)
{
    SetSetting("DriverLocale", in_value, false);
}

std::string TalvikSettingReader::GetLogLevel() { return ReadSetting("LogLevel"); }
void TalvikSettingReader::SetLogLevel(const std::string& in_value)
{
    SetSetting("LogLevel", in_value, false);
}
std::string TalvikSettingReader::GetLogNamespace() { return ReadSetting("LogNamespace"); }
void TalvikSettingReader::SetLogNamespace(const std::string& in_value)
{
    SetSetting("LogNamespace", in_value, false);
}

std::string TalvikSettingReader::GetLogPath()
{
    const std::string value = ReadSetting("LogPath");
    // The result ends in a slash so that a file name can be appended: unset gives "./" and
    // "/var/log" gives "/var/log/".
    return (value.empty() ? std::string(".") : value) + "/";
}
void TalvikSettingReader::SetLogPath(const std::string& in_value)
{
    SetSetting("LogPath", in_value, false);
}

// Passed on as text: an empty result means not set, and reading it as a number is left to the
// caller.
std::string TalvikSettingReader::GetLogFileCount() { return ReadSetting("LogFileCount"); }
void TalvikSettingReader::SetLogFileCount(const std::string& in_value)
{
    SetSetting("LogFileCount", in_value, false);
}
std::string TalvikSettingReader::GetLogFileSize() { return ReadSetting("LogFileSize"); }
void TalvikSettingReader::SetLogFileSize(const std::string& in_value)
{
    SetSetting("LogFileSize", in_value, false);
}

bool TalvikSettingReader::GetUseLogPrefix()
{
    talvik_wstring value(ReadSetting("UseLogPrefix"));
    // Lower-casing makes the "True" stored by SetUseLogPrefix match. Anything but "true" or "1",
    // including an empty value, means false.
    value.ToLower(talvik_wstring::LOCALE_DEFAULT);
    return value == talvik_wstring("true") || value == talvik_wstring("1");
}
void TalvikSettingReader::SetUseLogPrefix(bool in_value)
{
    SetSetting("UseLogPrefix", in_value ? "True" : "False", false);
}

std::string TalvikSettingReader::GetLogType()
{
    CriticalSectionLock lock(Lock());
    return Instance().Internal_ReadSetting("LogType");
}
void TalvikSettingReader::SetLogType(const std::string& in_value)
{
    CriticalSectionLock lock(Lock());
    Instance().Internal_SetSetting("LogType", in_value, false);
}

// Gives candidates in order of preference: the libraries from the setting, separated by colons,
// otherwise those of the detected driver manager, otherwise a fixed list of common names.
std::vector<std::string> TalvikSettingReader::GetODBCInstLibs()
{
    const talvik_wstring value(ReadSetting("ODBCInstLib"));
    std::vector<std::string> result;
    if (value.GetLength() == 0) {
        const DMCharacteristics* dm = DMInfo();
        if (dm) {
            TALVIK_TRACE(4, "Singleton is set and name not loaded.");
            // Only a recognised manager is asked for its libraries; in the other cases result
            // stays empty and the fixed list applies.
            if (dm->GetDMName() != DRIVERMANAGER_UNKNOWN && dm->GetDMName() != DRIVERMANAGER_NONE) {
                TALVIK_TRACE(4, "dmInfo is valid and name is set.");
                result = dm->GetDMODBCInstLibs();
            }
        }
        // A manager linked statically (iODBC's iodbctest) shows no symbols to
        // recognise it by: try the installer libraries a system may hold.
        if (result.empty())
            result = {"libodbcinst.so", "libodbcinst.so.2", "libiodbcinst.so", "libiodbcinst.so.2"};
    } else {
        TALVIK_TRACE(4, "Library name from connection string not empty: %s.", Utf8(value).c_str());
        int position = 0;
        const talvik_wstring colon(":");
        // Tokenize moves position forward and sets it to -1 at the end, so "a.so:b.so" gives two
        // entries. A last token that arrives together with -1 is still stored before the loop
        // ends.
        while (position != -1) {
            const talvik_wstring token = value.Tokenize(position, colon);
            // The call after a final ":" gives no token: no empty library name.
            if (position == -1 && token.GetLength() == 0)
                break;
            result.push_back(Utf8(token));
        }
    }
    for (size_t i = 0; i < result.size(); ++i)
        TALVIK_TRACE(4, "Library %d: %s", static_cast<int>(i), result[i].c_str());
    return result;
}

std::string TalvikSettingReader::GetODBCInstLib()
{
    const std::vector<std::string> libs = GetODBCInstLibs();
    // Only the first candidate; whether it can be loaded is not checked here.
    return libs.empty() ? std::string() : libs[0];
}

void TalvikSettingReader::SetODBCInstLib(const std::string& in_value)
{
    SetSetting("ODBCInstLib", in_value, false);
}

std::string TalvikSettingReader::GetSwapFilePath()
{
    const std::string value = ReadSetting("SWAPFILEPATH");
    // The final slash matters because SwapFile joins directory and file name without adding one:
    // "/data" becomes "/data/", and an unset value gives "/tmp/".
    return value.empty() ? std::string("/tmp/") : value + "/";
}
void TalvikSettingReader::SetSwapFilePath(const std::string& in_value)
{
    SetSetting("SWAPFILEPATH", in_value, false);
}

std::string TalvikSettingReader::GetEncryptSwapFile() { return ReadSetting("EncryptSwapFile"); }
// Only the exact text "1" turns it on; "true" does not.
bool TalvikSettingReader::GetTraceToStdErr() { return ReadSetting("TRACETOSTDERR") == "1"; }
std::string TalvikSettingReader::GetMemoryStrategy() { return ReadSetting("MemoryManagerStrategy"); }
std::string TalvikSettingReader::GetMemoryLimit() { return ReadSetting("MemoryManagerMemoryLimit"); }
std::string TalvikSettingReader::GetMemoryThresholdPercent()
{
    return ReadSetting("MemoryManagerThresholdPercent");
}
std::string TalvikSettingReader::GetSwapDiskLimit() { return ReadSetting("MemoryManagerSwapDiskLimit"); }

uintptr_t TalvikSettingReader::GetRegexStackLimit()
{
    const std::string value = ReadSetting("ICURegexStackLimit");
    // Answered here so that an unset value is 0 and the empty text is not converted to a number.
    if (value.empty())
        return 0;
    return Variant(value).GetUIntNativeValue();
}

bool TalvikSettingReader::GetUseTalvikOptimizedConverter()
{
    return !Variant(ReadSetting(OPTIMIZED_CONVERTER_KEY)).GetBoolValue();
}

void TalvikSettingReader::SetUseTalvikOptimizedConverter(bool in_value)
{
    // Stored negated: passing true writes "false", and if that changes the value, the listener
    // calls SetUseSiconv(true) on the platform's converter factory.
    SetSetting(OPTIMIZED_CONVERTER_KEY, in_value ? "false" : "true", false);
}

}  // namespace Support
}  // namespace Talvik
