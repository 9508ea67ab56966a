// The process-wide store of driver-wide settings: values set by the program
// and one section of one INI file, read on the first read of any setting.
// Keys are matched without regard to case. Every operation holds one static
// recursive lock for its whole run, listener calls included.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "CriticalSection.h"
#include "EncodingType.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class INotifiable;

class TalvikSettingReader
{
public:
    enum KeyComparatorType {
        KEY_COMPARE_ASCII_NOCASE = 0,
        KEY_COMPARE_UNICODE_NOCASE = 1,
        KEY_COMPARE_TURKISH_NOCASE = 2
    };

    class KeyComparator
    {
    public:
        typedef bool (*CompareFunction)(const std::string&, const std::string&);
        explicit KeyComparator(CompareFunction in_function = &DefaultCompare)
            : m_function(in_function)
        {
        }
        bool operator()(const std::string& in_left, const std::string& in_right) const
        {
            return m_function(in_left, in_right);
        }
        static bool DefaultCompare(const std::string& in_left, const std::string& in_right);

    private:
        CompareFunction m_function;
    };

    // Told of every change of a key's value, before the new value is stored.
    class Listener
    {
    public:
        virtual ~Listener() {}
        virtual void OnSettingChanged(const std::string& in_key, const std::string& in_oldValue,
                                      const std::string& in_newValue) = 0;
    };

    // Switches the fast encoding converters with "DisableOptimizedEncodingConverter".
    class TalvikOptimizedEncoderListener : public Listener
    {
    public:
        void OnSettingChanged(const std::string& in_key, const std::string& in_oldValue,
                              const std::string& in_newValue) override;
    };

    // Store operations.
    static void InitializeInstance(const talvik_wstring& in_iniFile,
                                   const talvik_wstring& in_envVariable,
                                   const talvik_wstring& in_section);
    static void SetConfigurationIniFile(const talvik_wstring& in_iniFile);
    static void SetConfigurationBranding(const talvik_wstring& in_iniFile);
    static talvik_wstring GetConfigurationIniFile();
    static talvik_wstring GetConfigurationBranding();
    static void SetUnixConfigEnvVariable(const talvik_wstring& in_envVariable);
    static talvik_wstring GetUnixConfigEnvVariable();
    static void SetConfigurationListener(INotifiable* in_listener);
    static void SetDriverDefaultLocale(const std::string& in_locale);
    static std::string ReadSetting(const std::string& in_key);
    // With in_protect the INI file never replaces the value.
    static void SetSetting(const std::string& in_key, const std::string& in_value,
                           bool in_protect);
    // Stores the value without telling the key's listeners. Driver start-up
    // sets its unload flag this way: it asks for a store without listeners
    // being told, which SetSetting (that always tells them) cannot promise.
    static void SetSettingWithoutNotifying(const std::string& in_key, const std::string& in_value);
    static void RegisterListener(Listener& in_listener, const std::string& in_key);
    static void UnregisterListener(Listener& in_listener, const std::string& in_key);
    static void OverrideKeyComparator(KeyComparatorType in_type);
    static void Finalize();

    // Named settings.
    static EncodingType GetDriverManagerEncoding();
    static EncodingType GetAppCharEncoding();
    static std::string GetErrorMessagesPath(const std::string& in_default);
    static void SetErrorMessagesPath(const std::string& in_value);
    static std::string GetConfigErrorMessagesPath();
    static std::string GetDriverLocale();
    static void SetDriverLocale(const std::string& in_value);
    static std::string GetLogLevel();
    static void SetLogLevel(const std::string& in_value);
    static std::string GetLogNamespace();
    static void SetLogNamespace(const std::string& in_value);
    static std::string GetLogPath();
    static void SetLogPath(const std::string& in_value);
    static std::string GetLogFileCount();
    static void SetLogFileCount(const std::string& in_value);
    static std::string GetLogFileSize();
    static void SetLogFileSize(const std::string& in_value);
    static bool GetUseLogPrefix();
    static void SetUseLogPrefix(bool in_value);
    static std::string GetLogType();
    static void SetLogType(const std::string& in_value);
    static std::vector<std::string> GetODBCInstLibs();
    static std::string GetODBCInstLib();
    static void SetODBCInstLib(const std::string& in_value);
    static std::string GetSwapFilePath();
    static void SetSwapFilePath(const std::string& in_value);
    static std::string GetEncryptSwapFile();
    static bool GetTraceToStdErr();
    static std::string GetMemoryStrategy();
    static std::string GetMemoryLimit();
    static std::string GetMemoryThresholdPercent();
    static std::string GetSwapDiskLimit();
    static uintptr_t GetRegexStackLimit();
    static bool GetUseTalvikOptimizedConverter();
    static void SetUseTalvikOptimizedConverter(bool in_value);

    TalvikSettingReader();
    ~TalvikSettingReader();

private:
    typedef std::map<std::string, std::string, KeyComparator> SettingsMap;
    typedef std::set<std::string, KeyComparator> KeySet;
    typedef std::map<std::string, std::vector<Listener*>, KeyComparator> ListenerMap;

    std::string Internal_ReadSetting(const std::string& in_valueName);
    void Internal_SetSetting(const std::string& in_name, const std::string& in_value,
                             bool in_protect, bool in_notify = true);
    void Internal_RegisterListener(Listener& in_listener, const std::string& in_key);
    void Internal_UnregisterListener(Listener& in_listener, const std::string& in_key);
    bool IsRegistered(const Listener& in_listener, const std::string& in_key) const;
    void Internal_OverrideKeyComparator(KeyComparatorType in_type);
    void Internal_Clear();
    void Internal_SetConfigurationIniFile(const talvik_wstring& in_iniFile);
    void Internal_SetUnixConfigEnvVariable(const talvik_wstring& in_envVariable);
    talvik_wstring Internal_GetUnixConfigEnvVariable() const;
    void Internal_SetConfigurationListener(INotifiable* in_listener);
    void LoadIniFile();

    static TalvikSettingReader& Instance();
    static CriticalSection& Lock();

    KeyComparatorType m_keyComparatorType;
    SettingsMap m_customSettings;
    KeySet m_protectedKeys;
    talvik_wstring m_configurationIniFile;
    talvik_wstring m_unixConfigEnvVariable;
    talvik_wstring m_configurationSection;
    INotifiable* m_configurationListener;
    ListenerMap m_listeners;
    bool m_isLoaded;
    std::string m_driverDefaultLocale;
    TalvikOptimizedEncoderListener m_optimizedEncoderListener;
};

}  // namespace Support
}  // namespace Talvik
