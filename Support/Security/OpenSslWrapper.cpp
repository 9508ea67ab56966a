// The crypto library loader: finds libcrypto by name, checks its release,
// prepares pre-1.1 releases and resolves the entry points of block encryption.
#include "OpenSslWrapper.h"

#include "CriticalSection.h"
#include "ErrorException.h"
#include "Platform.h"
#include "PlatformAbstraction/FileSupport.h"
#include "TalvikAssert.h"
#include "TalvikSettingReader.h"
#include "trace.h"

using namespace Talvik::Support;
using namespace Talvik::Support::FileSupport;

// The library's opaque dynamic-lock value: a record that owns one mutex.
struct Talvik::Support::OpenSsl::DynLockValue {
    CriticalSection* m_section;
};

namespace {

const char* const ANON_NS = "<Anonymous Namespace>";

// Bits of the mode of the locking callbacks; read and write requests take the
// same mutex.
const int CRYPTO_LOCK_BIT = 1;
const int CRYPTO_UNLOCK_BIT = 2;

const unsigned long FIRST_PRE_1_1 = 0x00908000UL;  // 0.9.8
const unsigned long LAST_PRE_1_1 = 0x100FFFFFUL;   // 1.0.x
const unsigned long FIRST_1_1 = 0x10100000UL;
const unsigned long LAST_1_1 = 0x101FFFFFUL;
// The 3.x series is accepted beyond the releases up to 1.1.x: the platforms
// this driver is built for (Debian 12 among them) carry no other libcrypto,
// and 3.x offers every entry point used here with the same signatures and
// results.
const unsigned long FIRST_3 = 0x30000000UL;
const unsigned long LAST_3 = 0x3FFFFFFFUL;

template <typename F>
void Resolve(F& out_entry, const SharedLibrary& in_library, const char* in_name, bool in_required)
{
    out_entry = reinterpret_cast<F>(in_library.GetSymbol(in_name, in_required));
}

std::string DisplayName(const SharedLibrary& in_library)
{
    return ToUtf8(SharedLibrary::GetDisplayPath(in_library.GetPath()));
}

// The mutexes a pre-1.1 library locks by number. Filled only inside the
// platform's locked creation step; outlives every wrapper.
struct LockTable {
    int32_t m_count = 0;
    CriticalSection* m_array = nullptr;
    ~LockTable() { delete[] m_array; }
};

LockTable& Locks()
{
    static LockTable s_table;
    return s_table;
}

void UseCriticalSectionFromSSL(int in_mode, CriticalSection& io_section)
{
    if (in_mode & CRYPTO_LOCK_BIT)
        io_section.Enter();
    else if (in_mode & CRYPTO_UNLOCK_BIT)
        io_section.Leave();
    else
        TALVIK_ABORT("Invalid mode passed from within openSSL %d", in_mode);
}

void SslLockingFunction(int in_mode, int in_lockNumber, const char*, int)
{
    LockTable& table = Locks();
    // A number outside the table would index past its array.
    if (in_lockNumber < 1 || in_lockNumber > table.m_count || !table.m_array)
        TALVIK_ABORT("Invalid lock number passed from within openSSL %d", in_lockNumber);
    UseCriticalSectionFromSSL(in_mode, table.m_array[in_lockNumber - 1]);
}

OpenSsl::DynLockValue* SslCreateDynamicLock(const char*, int)
{
    OpenSsl::DynLockValue* value = nullptr;
    try {
        value = new OpenSsl::DynLockValue{nullptr};
        value->m_section = new CriticalSection();
        return value;
    } catch (...) {
        delete value;
        try {
            TALVIK_TRACE(1, "SslCreateDynamicLock: %s",
                         ToUtf8(ErrorException::GetCurrentExceptionMessage()).c_str());
        } catch (...) {
        }
        return nullptr;
    }
}

void SslUseDynamicLock(int in_mode, OpenSsl::DynLockValue* io_lock, const char*, int)
{
    if (!io_lock || !io_lock->m_section)
        TALVIK_ABORT("Assertion Failed: %s", "io_lock && io_lock->m_section");
    UseCriticalSectionFromSSL(in_mode, *io_lock->m_section);
}

void SslDestroyDynamicLock(OpenSsl::DynLockValue* io_lock, const char*, int)
{
    if (!io_lock)
        return;
    delete io_lock->m_section;
    delete io_lock;
}

void UninstallCallbacks(const OpenSslWrapper::OpenSSLLockingCallbacks& in_callbacks)
{
    if (in_callbacks.CRYPTO_get_locking_callback() != &SslLockingFunction) {
        TALVIK_TRACE(1, "CRYPTO_get_locking_callback() returned a different address than we "
                        "previously set using CRYPTO_set_locking_callback(). Assume that some other "
                        "component in the process has taken over this task, so don't unset the "
                        "callbacks.");
        return;
    }
    in_callbacks.CRYPTO_set_locking_callback(nullptr);
    in_callbacks.CRYPTO_set_dynlock_create_callback(nullptr);
    in_callbacks.CRYPTO_set_dynlock_lock_callback(nullptr);
    in_callbacks.CRYPTO_set_dynlock_destroy_callback(nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Locking callbacks of pre-1.1 libraries

OpenSslWrapper::OpenSSLLockingCallbacks::OpenSSLLockingCallbacks(const SharedLibrary& in_library)
{
    Resolve(CRYPTO_num_locks, in_library, "CRYPTO_num_locks", false);
    Resolve(CRYPTO_set_locking_callback, in_library, "CRYPTO_set_locking_callback", false);
    Resolve(CRYPTO_get_locking_callback, in_library, "CRYPTO_get_locking_callback", false);
    Resolve(CRYPTO_set_dynlock_create_callback, in_library, "CRYPTO_set_dynlock_create_callback",
            false);
    Resolve(CRYPTO_set_dynlock_lock_callback, in_library, "CRYPTO_set_dynlock_lock_callback", false);
    Resolve(CRYPTO_set_dynlock_destroy_callback, in_library, "CRYPTO_set_dynlock_destroy_callback",
            false);
}

bool OpenSslWrapper::OpenSSLLockingCallbacks::AllCallbacksResolved(
    ILogger* in_logger, const talvik_wstring& in_libName) const
{
    const struct {
        const char* name;
        bool present;
    } entries[] = {
        {"CRYPTO_num_locks", CRYPTO_num_locks != nullptr},
        {"CRYPTO_set_locking_callback", CRYPTO_set_locking_callback != nullptr},
        {"CRYPTO_get_locking_callback", CRYPTO_get_locking_callback != nullptr},
        {"CRYPTO_set_dynlock_create_callback", CRYPTO_set_dynlock_create_callback != nullptr},
        {"CRYPTO_set_dynlock_lock_callback", CRYPTO_set_dynlock_lock_callback != nullptr},
        {"CRYPTO_set_dynlock_destroy_callback", CRYPTO_set_dynlock_destroy_callback != nullptr},
    };
    for (const auto& entry : entries) {
        if (!entry.present) {
            FILE_REPORT(REPORT_WARNING, in_logger, "Support", "OpenSslWrapper::OpenSSLLockingCallbacks",
                        "AllCallbacksResolved", "Couldn't resolve %s from %s", entry.name,
                        ToUtf8(SharedLibrary::GetDisplayPath(in_libName)).c_str());
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Choosing the library

bool OpenSslWrapper::LibPred::IsAcceptable(const SharedLibrary& in_library) const
{
    m_callbacks.reset();
    const char* getterName = "OpenSSL_version_num";
    unsigned long (*getter)(void) = nullptr;
    Resolve(getter, in_library, getterName, false);
    if (!getter) {
        getterName = "SSLeay";
        Resolve(getter, in_library, getterName, false);
    }
    if (!getter) {
        FILE_REPORT(REPORT_WARNING, m_logger, ANON_NS, "LibPred", "IsAcceptable",
                    "Couldn't resolve any OpenSSL version getter function, can't determine library "
                    "version of %s.",
                    DisplayName(in_library).c_str());
        return false;
    }
    const unsigned long version = getter();
    FILE_REPORT(REPORT_TRACE, m_logger, ANON_NS, "LibPred", "IsAcceptable", "%s -> %s() => 0x%lX",
                DisplayName(in_library).c_str(), getterName, version);
    if (FIRST_PRE_1_1 <= version && version <= LAST_PRE_1_1)
        return InitOldLib(in_library);
    return (FIRST_1_1 <= version && version <= LAST_1_1) || (FIRST_3 <= version && version <= LAST_3);
}

bool OpenSslWrapper::LibPred::InitOldLib(const SharedLibrary& in_library) const
{
    void (*config)(const char*) = nullptr;
    void (*addAllAlgorithms)(void) = nullptr;
    void (*loadStrings)(void) = nullptr;
    const char* missing = nullptr;
    Resolve(config, in_library, "OPENSSL_config", false);
    if (!config) {
        missing = "OPENSSL_config";
    } else {
        Resolve(addAllAlgorithms, in_library, "OPENSSL_add_all_algorithms_conf", false);
        if (!addAllAlgorithms) {
            missing = "OPENSSL_add_all_algorithms_conf";
        } else {
            Resolve(loadStrings, in_library, "ERR_load_crypto_strings", false);
            if (!loadStrings)
                missing = "ERR_load_crypto_strings";
        }
    }
    if (missing) {
        FILE_REPORT(REPORT_WARNING, m_logger, ANON_NS, "LibPred", "InitOldLib",
                    "Couldn't resolve %s in %s, so cannot initialize pre-1.1 OpenSSL library.",
                    missing, DisplayName(in_library).c_str());
        return false;
    }
    config(nullptr);
    addAllAlgorithms();
    loadStrings();

    const OpenSSLLockingCallbacks callbacks(in_library);
    if (!callbacks.AllCallbacksResolved(m_logger, in_library.GetPath()))
        return true;
    // Another component of the process already serialises the library.
    if (callbacks.CRYPTO_get_locking_callback())
        return true;

    const int count = callbacks.CRYPTO_num_locks();
    LockTable& table = Locks();
    if (!(table.m_count == count && table.m_array)) {
        CriticalSection* fresh = new CriticalSection[count > 0 ? count : 0];
        delete[] table.m_array;
        table.m_array = fresh;
        table.m_count = count;
    }
    callbacks.CRYPTO_set_locking_callback(&SslLockingFunction);
    callbacks.CRYPTO_set_dynlock_create_callback(&SslCreateDynamicLock);
    callbacks.CRYPTO_set_dynlock_lock_callback(&SslUseDynamicLock);
    callbacks.CRYPTO_set_dynlock_destroy_callback(&SslDestroyDynamicLock);
    m_callbacks = callbacks;
    return true;
}

std::pair<const void*, int32_t> OpenSslWrapper::GetLockTable()
{
    const LockTable& table = Locks();
    return std::make_pair(static_cast<const void*>(table.m_array), table.m_count);
}

std::vector<talvik_wstring> OpenSslWrapper::GetLibNames(ILogger* in_logger)
{
    std::vector<talvik_wstring> names;
    const std::string overridden = TalvikSettingReader::ReadSetting("OPENSSLWRAPPER_LIB_NAME");
    if (!overridden.empty()) {
        names.push_back(FromUtf8(overridden));
        FILE_REPORT(REPORT_INFO, in_logger, "Talvik::Support", "OpenSslWrapper", "GetLibNames",
                    "OpenSSL library name was overriden to %s",
                    ToUtf8(SharedLibrary::GetDisplayPath(names.back())).c_str());
        return names;
    }
    // "libcrypto.so.3" stands between the two names the loader was made for:
    // a 3.x-only system has no 1.1 library, and its unversioned
    // "libcrypto.so" exists only where the development package is installed.
    names.push_back(talvik_wstring("libcrypto.so.1.1"));
    names.push_back(talvik_wstring("libcrypto.so.3"));
    names.push_back(talvik_wstring("libcrypto.so"));
    return names;
}

// ---------------------------------------------------------------------------
// The wrapper

OpenSslWrapper::OpenSslWrapper(ILogger* in_logger, const LibPred& in_predicate)
    : SharedLibrary(GetLibNames(in_logger), in_predicate, in_logger),
      m_installedCallbacks(in_predicate.GetCallbacks())
{
    try {
        Resolve(ERR_get_error, *this, "ERR_get_error", true);
        Resolve(ERR_clear_error, *this, "ERR_clear_error", true);
        Resolve(ERR_error_string_n, *this, "ERR_error_string_n", true);
        Resolve(EVP_CIPHER_CTX_new, *this, "EVP_CIPHER_CTX_new", true);
        Resolve(EVP_CIPHER_CTX_free, *this, "EVP_CIPHER_CTX_free", true);
        Resolve(EVP_CIPHER_CTX_set_padding, *this, "EVP_CIPHER_CTX_set_padding", true);
        Resolve(EVP_EncryptInit_ex, *this, "EVP_EncryptInit_ex", true);
        Resolve(EVP_EncryptUpdate, *this, "EVP_EncryptUpdate", true);
        Resolve(EVP_EncryptFinal_ex, *this, "EVP_EncryptFinal_ex", true);
        Resolve(EVP_DecryptInit_ex, *this, "EVP_DecryptInit_ex", true);
        Resolve(EVP_DecryptUpdate, *this, "EVP_DecryptUpdate", true);
        Resolve(EVP_DecryptFinal_ex, *this, "EVP_DecryptFinal_ex", true);
        Resolve(EVP_aes_128_cbc, *this, "EVP_aes_128_cbc", true);
        Resolve(EVP_aes_256_cbc, *this, "EVP_aes_256_cbc", true);
        Resolve(RAND_bytes, *this, "RAND_bytes", true);
    } catch (...) {
        // The library may stay loaded for another user: leave it as found.
        if (m_installedCallbacks)
            UninstallCallbacks(*m_installedCallbacks);
        throw;
    }
    OverrideInitialReferenceCount();
}

void OpenSslWrapper::OverrideInitialReferenceCount()
{
    TALVIK_ASSERT(!HasReferences());
    Retain();
}

OpenSslWrapper::~OpenSslWrapper()
{
    if (m_installedCallbacks)
        UninstallCallbacks(*m_installedCallbacks);
}

SharedPtr<const OpenSslWrapper> OpenSslWrapper::GetInstance(ILogger* in_logger)
{
    class Factory : public Platform::OpenSSLWrapperFactory {
    public:
        explicit Factory(ILogger* in_factoryLogger) : m_logger(in_factoryLogger) {}
        ThreadSafeSharedObject* Create() const override
        {
            const LibPred predicate(m_logger);
            return new OpenSslWrapper(m_logger, predicate);
        }

    private:
        ILogger* m_logger;
    };

    TALVIK_ASSERT(Platform::s_platform);
    const Factory factory(in_logger);
    ThreadSafeSharedObject* wrapper = Platform::s_platform->GetOrCreateOpenSSLWrapper(&factory);
    return SharedPtr<const OpenSslWrapper>(static_cast<const OpenSslWrapper*>(wrapper));
}
