// Message ids whose text is made late, through a message source, and the
// builders of their parameter lists.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "EncodingType.h"
#include "SharedPtr.h"
#include "SharedObjects.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class IMessageSource;

// Message file components of the keys.
static const int ODBC_ERROR = 1;     // the ODBC layer
static const int DSI_ERROR = 2;      // the data-store layer
static const int SUPPORT_ERROR = 3;  // the shared code
// A pre-formatted diagnostic reports component 0.
static const int PREFORMATTED_COMPONENT = 0;

// A message parameter: a plain text or a diagnostic whose text is made in the
// same locale as the outer message. Copies share the immutable implementation.
class LocalizableString {
public:
    class IImpl : public ThreadSafeSharedObject {
    public:
        virtual ~IImpl();
        virtual talvik_wstring GetLocalizedString(IMessageSource& in_source,
                                                  const std::string& in_locale) const = 0;
        virtual talvik_wstring GetStringForLogging() const = 0;
        virtual bool IsLocalizedDiagnostic() const { return false; }
    };

    // A plain text.
    class Impl : public IImpl {
    public:
        explicit Impl(const talvik_wstring& in_text) : m_text(in_text) {}
        talvik_wstring GetLocalizedString(IMessageSource& in_source,
                                          const std::string& in_locale) const override;
        talvik_wstring GetStringForLogging() const override;

    private:
        talvik_wstring m_text;
    };

    explicit LocalizableString(const talvik_wstring& in_text);
    // Wraps an implementation, which must not be null.
    explicit LocalizableString(const SharedPtr<IImpl>& in_impl);
    LocalizableString(const LocalizableString& in_other) = default;
    LocalizableString& operator=(const LocalizableString& in_other) = default;
    virtual ~LocalizableString();

    virtual bool IsLocalizedDiagnostic() const { return false; }

    talvik_wstring GetLocalizedString(IMessageSource& in_source,
                                      const std::string& in_locale) const;
    // The text for logs; needs no message source.
    talvik_wstring GetStringForLogging() const;

    const SharedPtr<IImpl>& GetImpl() const { return m_impl; }

    // Raises the failure of assigning a plain parameter to a diagnostic.
    [[noreturn]] static void ThrowInvalidAssignmentException();

protected:
    SharedPtr<IImpl> m_impl;
};

// A message id: component, key and parameters (unlocalized), or a final text
// with a native error code (pre-formatted).
class LocalizableDiagnostic : public LocalizableString {
public:
    class Impl : public LocalizableString::IImpl {
    public:
        using IImpl::GetLocalizedString;
        talvik_wstring GetLocalizedString(IMessageSource& in_source,
                                          const std::string& in_locale) const override;
        bool IsLocalizedDiagnostic() const override { return true; }

        virtual talvik_wstring GetLocalizedString(IMessageSource& in_source,
                                                  const std::string& in_locale,
                                                  int& out_nativeErrorCode) const = 0;
        virtual int GetComponentID() const = 0;
        virtual const talvik_wstring& GetMessageKey() const = 0;
        virtual const std::vector<LocalizableString>& GetMessageParameters() const = 0;
        virtual int GetNativeErrorCode(IMessageSource& in_source) const = 0;
        // Only for pre-formatted diagnostics; the base stops the process.
        virtual int GetNativeErrorCode() const;
        virtual bool IsPreFormatted() const = 0;
    };

    class UnlocalizedDiagnostic;
    class PreFormattedDiagnostic;

    // An unlocalized diagnostic; the parameters are taken in order.
    LocalizableDiagnostic(int in_componentId, const talvik_wstring& in_messageKey,
                          const std::vector<LocalizableString>& in_parameters);
    LocalizableDiagnostic(int in_componentId, const talvik_wstring& in_messageKey,
                          const std::vector<talvik_wstring>& in_parameters);
    // A pre-formatted diagnostic.
    LocalizableDiagnostic(const talvik_wstring& in_text, int in_nativeErrorCode);

    LocalizableDiagnostic(const LocalizableDiagnostic& in_other) = default;
    LocalizableDiagnostic& operator=(const LocalizableDiagnostic& in_other) = default;
    // Allowed only when the source is a diagnostic; otherwise raises
    // "CannotAssignLocalizableStringToLocalizableDiagnostic".
    LocalizableDiagnostic& operator=(const LocalizableString& in_other);
    ~LocalizableDiagnostic() override;

    bool IsLocalizedDiagnostic() const override { return true; }
    virtual bool IsPreFormatted() const;

    int GetComponentID() const;
    const talvik_wstring& GetMessageKey() const;
    const std::vector<LocalizableString>& GetMessageParameters() const;
    int GetNativeErrorCode(IMessageSource& in_source) const;
    int GetNativeErrorCode() const;
    talvik_wstring GetLocalizedString(IMessageSource& in_source, const std::string& in_locale) const;
    talvik_wstring GetLocalizedString(IMessageSource& in_source, const std::string& in_locale,
                                      int& out_nativeErrorCode) const;

private:
    const Impl& GetDiagImpl() const;
};

// Collects message parameters; short-lived, one thread.
class LocalizableStringVecBuilder {
public:
    explicit LocalizableStringVecBuilder(unsigned int in_numParameters = 0);

    LocalizableStringVecBuilder& AddParameter(const LocalizableString& in_parameter);
    LocalizableStringVecBuilder& AddParameter(const talvik_wstring& in_parameter);
    // Narrow text; -3 means NUL-terminated.
    LocalizableStringVecBuilder& AddParameter(
        const char* in_parameter, int in_length = -3,
        EncodingType in_encoding = talvik_wstring::s_appCharEncoding);
    // Platform wide text; -3 means NUL-terminated.
    LocalizableStringVecBuilder& AddParameter(const wchar_t* in_parameter, int in_length = -3);
    LocalizableStringVecBuilder& AddParameter(long long in_parameter);
    LocalizableStringVecBuilder& AddParameter(unsigned long long in_parameter);
    LocalizableStringVecBuilder& AddParameter(double in_parameter);
    LocalizableStringVecBuilder& AddParameter(const std::string& in_parameter);
    LocalizableStringVecBuilder& AddParameter(const std::wstring& in_parameter);
    // Narrower integers go through the 64-bit forms: without these an int,
    // unsigned or long argument is ambiguous between the int64, uint64 and
    // double overloads and would not compile.
    LocalizableStringVecBuilder& AddParameter(int in_parameter)
    {
        return AddParameter(static_cast<long long>(in_parameter));
    }
    LocalizableStringVecBuilder& AddParameter(unsigned int in_parameter)
    {
        return AddParameter(static_cast<unsigned long long>(in_parameter));
    }
    LocalizableStringVecBuilder& AddParameter(long in_parameter)
    {
        return AddParameter(static_cast<long long>(in_parameter));
    }
    LocalizableStringVecBuilder& AddParameter(unsigned long in_parameter)
    {
        return AddParameter(static_cast<unsigned long long>(in_parameter));
    }

    const std::vector<LocalizableString>& GetParameters() const { return m_parameters; }
    operator const std::vector<LocalizableString>&() const { return m_parameters; }

    // A copy of the parameters (safe on a temporary builder).
    std::vector<LocalizableString> Take() const { return m_parameters; }

    void Reserve(unsigned int in_numParameters) { m_parameters.reserve(in_numParameters); }
    void Clear() { m_parameters.clear(); }

private:
    std::vector<LocalizableString> m_parameters;
};

// Builds a LocalizableDiagnostic; a builder whose key is the NULL string
// raises InvalidOperationException in every operation.
class LocalizableDiagnosticBuilder {
public:
    LocalizableDiagnosticBuilder(int in_componentId, const talvik_wstring& in_messageKey,
                                 unsigned int in_numParameters = 0);

    // Every parameter form of LocalizableStringVecBuilder::AddParameter.
    template <typename... Args>
    LocalizableDiagnosticBuilder& AddParameter(Args&&... in_args)
    {
        CheckKey("LocalizableDiagnosticBuilder::AddParameter", __FILE__, __LINE__);
        m_parameters.AddParameter(std::forward<Args>(in_args)...);
        return *this;
    }

    void ReserveParameters(unsigned int in_numParameters);
    unsigned int GetNumParameters() const;
    const LocalizableString& GetParameter(unsigned int in_index) const;
    // Drops the parameters; key and component stay.
    void Clear();

    // A new diagnostic; the builder stays as it is and may build again.
    LocalizableDiagnostic Build() const;

private:
    void CheckKey(const char* in_operation, const char* in_file, int in_line) const;

    talvik_wstring m_messageKey;
    int m_componentId;
    LocalizableStringVecBuilder m_parameters;
};

}  // namespace Support
}  // namespace Talvik

// Diagnostic of a component and key with 0 to 7 parameters.
#define ZORQ_LOCALIZABLE_DIAG(comp, key) \
    ::Talvik::Support::LocalizableDiagnosticBuilder((comp), (key), 0).Build()
#define ZORQ_LOCALIZABLE_DIAG1(comp, key, p1) \
    ::Talvik::Support::LocalizableDiagnosticBuilder((comp), (key), 1).AddParameter(p1).Build()
#define ZORQ_LOCALIZABLE_DIAG2(comp, key, p1, p2)                      \
    ::Talvik::Support::LocalizableDiagnosticBuilder((comp), (key), 2) \
        .AddParameter(p1).AddParameter(p2).Build()
#define ZORQ_LOCALIZABLE_DIAG3(comp, key, p1, p2, p3)                  \
    ::Talvik::Support::LocalizableDiagnosticBuilder((comp), (key), 3) \
        .AddParameter(p1).AddParameter(p2).AddParameter(p3).Build()
#define ZORQ_LOCALIZABLE_DIAG4(comp, key, p1, p2, p3, p4)                              \
    ::Talvik::Support::LocalizableDiagnosticBuilder((comp), (key), 4)                 \
        .AddParameter(p1).AddParameter(p2).AddParameter(p3).AddParameter(p4).Build()
#define ZORQ_LOCALIZABLE_DIAG5(comp, key, p1, p2, p3, p4, p5)                          \
    ::Talvik::Support::LocalizableDiagnosticBuilder((comp), (key), 5)                 \
        .AddParameter(p1).AddParameter(p2).AddParameter(p3).AddParameter(p4)          \
        .AddParameter(p5).Build()
#define ZORQ_LOCALIZABLE_DIAG6(comp, key, p1, p2, p3, p4, p5, p6)                      \
    ::Talvik::Support::LocalizableDiagnosticBuilder((comp), (key), 6)                 \
        .AddParameter(p1).AddParameter(p2).AddParameter(p3).AddParameter(p4)          \
        .AddParameter(p5).AddParameter(p6).Build()
#define ZORQ_LOCALIZABLE_DIAG7(comp, key, p1, p2, p3, p4, p5, p6, p7)                  \
    ::Talvik::Support::LocalizableDiagnosticBuilder((comp), (key), 7)                 \
        .AddParameter(p1).AddParameter(p2).AddParameter(p3).AddParameter(p4)          \
        .AddParameter(p5).AddParameter(p6).AddParameter(p7).Build()

// Parameter vectors (std::vector<LocalizableString>) of 1 to 7 parameters.
#define ZORQ_LOCALIZABLE_STRING_VEC_(n) ::Talvik::Support::LocalizableStringVecBuilder(n)
#define ZORQ_LOCALIZABLE_STRING_VEC1(p1) ZORQ_LOCALIZABLE_STRING_VEC_(1).AddParameter(p1).Take()
#define ZORQ_LOCALIZABLE_STRING_VEC2(p1, p2) \
    ZORQ_LOCALIZABLE_STRING_VEC_(2).AddParameter(p1).AddParameter(p2).Take()
#define ZORQ_LOCALIZABLE_STRING_VEC3(p1, p2, p3) \
    ZORQ_LOCALIZABLE_STRING_VEC_(3).AddParameter(p1).AddParameter(p2).AddParameter(p3).Take()
#define ZORQ_LOCALIZABLE_STRING_VEC4(p1, p2, p3, p4)                                      \
    ZORQ_LOCALIZABLE_STRING_VEC_(4).AddParameter(p1).AddParameter(p2).AddParameter(p3) \
        .AddParameter(p4).Take()
#define ZORQ_LOCALIZABLE_STRING_VEC5(p1, p2, p3, p4, p5)                                  \
    ZORQ_LOCALIZABLE_STRING_VEC_(5).AddParameter(p1).AddParameter(p2).AddParameter(p3) \
        .AddParameter(p4).AddParameter(p5).Take()
#define ZORQ_LOCALIZABLE_STRING_VEC6(p1, p2, p3, p4, p5, p6)                              \
    ZORQ_LOCALIZABLE_STRING_VEC_(6).AddParameter(p1).AddParameter(p2).AddParameter(p3) \
        .AddParameter(p4).AddParameter(p5).AddParameter(p6).Take()
#define ZORQ_LOCALIZABLE_STRING_VEC7(p1, p2, p3, p4, p5, p6, p7)                          \
    ZORQ_LOCALIZABLE_STRING_VEC_(7).AddParameter(p1).AddParameter(p2).AddParameter(p3) \
        .AddParameter(p4).AddParameter(p5).AddParameter(p6).AddParameter(p7).Take()
