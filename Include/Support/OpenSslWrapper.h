// The few entry points of the system's crypto library (libcrypto) that block
// encryption needs, found at run time: the library is never linked. One
// process-wide, reference-counted instance lives in the platform singleton.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "SharedLibrary.h"
#include "SharedObjects.h"
#include "SharedPtr.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class ILogger;

// Opaque types of the library, only ever passed by pointer.
namespace OpenSsl {
struct CipherContext;
struct Cipher;
struct Engine;
struct DynLockValue;
}  // namespace OpenSsl

class OpenSslWrapper : public ThreadSafeSharedObject, private SharedLibrary {
public:
    // Entry points of a pre-1.1 library that serialise its state; each null
    // when the library lacks the symbol.
    struct OpenSSLLockingCallbacks {
        typedef void (*LockingFunction)(int, int, const char*, int);
        typedef OpenSsl::DynLockValue* (*DynCreateFunction)(const char*, int);
        typedef void (*DynLockFunction)(int, OpenSsl::DynLockValue*, const char*, int);
        typedef void (*DynDestroyFunction)(OpenSsl::DynLockValue*, const char*, int);

        explicit OpenSSLLockingCallbacks(const SharedLibrary& in_library);
        // True when all six are present; otherwise warns naming the first missing.
        bool AllCallbacksResolved(ILogger* in_logger, const talvik_wstring& in_libName) const;

        int (*CRYPTO_num_locks)(void);
        void (*CRYPTO_set_locking_callback)(LockingFunction);
        LockingFunction (*CRYPTO_get_locking_callback)(void);
        void (*CRYPTO_set_dynlock_create_callback)(DynCreateFunction);
        void (*CRYPTO_set_dynlock_lock_callback)(DynLockFunction);
        void (*CRYPTO_set_dynlock_destroy_callback)(DynDestroyFunction);
    };

    // Decides which candidate library is used: releases 1.1.x and 3.x are taken
    // as they are, 0.9.8 to 1.0.x after initialising them and installing
    // locking callbacks, everything else is refused.
    class LibPred : public SharedLibrary::Predicate {
    public:
        explicit LibPred(ILogger* in_logger) : m_logger(in_logger) {}
        bool IsAcceptable(const SharedLibrary& in_library) const override;
        bool InitOldLib(const SharedLibrary& in_library) const;

        // The callbacks installed into the library last accepted, if any.
        const std::optional<OpenSSLLockingCallbacks>& GetCallbacks() const { return m_callbacks; }

    private:
        ILogger* m_logger;
        // Written by the const IsAcceptable.
        mutable std::optional<OpenSSLLockingCallbacks> m_callbacks;
    };

    // Frees one reference (null is skipped).
    struct OpenSslWrapperDeleter {
        static void Free(const OpenSslWrapper* in_wrapper)
        {
            if (in_wrapper)
                in_wrapper->Release();
        }
    };

    // The process-wide wrapper, made on first use through the platform (which
    // must be initialised). Throws "LibsLoadErr" when no candidate library is
    // accepted and "LibFunctLoadErr" for a missing entry point; the next call
    // then tries again. The logger serves only the call that makes the wrapper.
    static SharedPtr<const OpenSslWrapper> GetInstance(ILogger* in_logger);

    // The process-wide table of mutexes that pre-1.1 libraries lock by number:
    // its array and count (null and 0 until a pre-1.1 library was prepared).
    static std::pair<const void*, int32_t> GetLockTable();

    // Loads the library and resolves the entry points; the object comes back
    // with one reference, which belongs to the caller.
    OpenSslWrapper(ILogger* in_logger, const LibPred& in_predicate);
    ~OpenSslWrapper() override;

    // The name under which the library was opened.
    using SharedLibrary::GetPath;

    // The library's entry points, named as its functions.
    unsigned long (*ERR_get_error)(void);
    void (*ERR_clear_error)(void);
    void (*ERR_error_string_n)(unsigned long, char*, size_t);
    OpenSsl::CipherContext* (*EVP_CIPHER_CTX_new)(void);
    void (*EVP_CIPHER_CTX_free)(OpenSsl::CipherContext*);
    int (*EVP_CIPHER_CTX_set_padding)(OpenSsl::CipherContext*, int);
    int (*EVP_EncryptInit_ex)(OpenSsl::CipherContext*, const OpenSsl::Cipher*, OpenSsl::Engine*,
                              const unsigned char*, const unsigned char*);
    int (*EVP_EncryptUpdate)(OpenSsl::CipherContext*, unsigned char*, int*, const unsigned char*,
                             int);
    int (*EVP_EncryptFinal_ex)(OpenSsl::CipherContext*, unsigned char*, int*);
    int (*EVP_DecryptInit_ex)(OpenSsl::CipherContext*, const OpenSsl::Cipher*, OpenSsl::Engine*,
                              const unsigned char*, const unsigned char*);
    int (*EVP_DecryptUpdate)(OpenSsl::CipherContext*, unsigned char*, int*, const unsigned char*,
                             int);
    int (*EVP_DecryptFinal_ex)(OpenSsl::CipherContext*, unsigned char*, int*);
    const OpenSsl::Cipher* (*EVP_aes_128_cbc)(void);
    const OpenSsl::Cipher* (*EVP_aes_256_cbc)(void);
    int (*RAND_bytes)(unsigned char*, int);

private:
    static std::vector<talvik_wstring> GetLibNames(ILogger* in_logger);

    bool HasReferences() const noexcept { return GetRefCount() != 0; }
    // Gives a new wrapper the one reference of its creator.
    void OverrideInitialReferenceCount();

    // The callbacks installed when this wrapper's library was prepared; the
    // destructor takes them out again.
    std::optional<OpenSSLLockingCallbacks> m_installedCallbacks;
};

}  // namespace Support
}  // namespace Talvik
