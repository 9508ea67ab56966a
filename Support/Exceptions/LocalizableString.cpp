// Message parameters, message ids and their builders.
#include "LocalizableString.h"

#include <cwchar>

#include "ErrorException.h"
#include "IMessageSource.h"
#include "NumberConverter.h"
#include "QuoteText.h"
#include "SupportException.h"
#include "TalvikAssert.h"

namespace Talvik {
namespace Support {

namespace {

// The parameter list of every pre-formatted diagnostic. Built on first use
// rather than at load: a diagnostic made during another unit's static
// initialisation would otherwise hand out a vector not yet constructed.
const std::vector<LocalizableString>& EmptyParameters()
{
    static const std::vector<LocalizableString> s_emptyParameters;
    return s_emptyParameters;
}

}  // namespace

// LocalizableString ---------------------------------------------------------

LocalizableString::IImpl::~IImpl() {}

talvik_wstring LocalizableString::Impl::GetLocalizedString(IMessageSource&,
                                                           const std::string&) const
{
    return m_text;
}

talvik_wstring LocalizableString::Impl::GetStringForLogging() const
{
    return m_text;
}

LocalizableString::LocalizableString(const talvik_wstring& in_text)
    : m_impl(new LocalizableString::Impl(in_text))
{
}

LocalizableString::LocalizableString(const SharedPtr<IImpl>& in_impl) : m_impl(in_impl)
{
    TALVIK_ASSERT(!m_impl.IsNull());
}

LocalizableString::~LocalizableString() {}

talvik_wstring LocalizableString::GetLocalizedString(IMessageSource& in_source,
                                                     const std::string& in_locale) const
{
    return m_impl->GetLocalizedString(in_source, in_locale);
}

talvik_wstring LocalizableString::GetStringForLogging() const
{
    return m_impl->GetStringForLogging();
}

void LocalizableString::ThrowInvalidAssignmentException()
{
    TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR,
                                L"CannotAssignLocalizableStringToLocalizableDiagnostic"));
}

// The two diagnostic leaves -----------------------------------------------

class LocalizableDiagnostic::UnlocalizedDiagnostic : public LocalizableDiagnostic::Impl {
public:
    UnlocalizedDiagnostic(const talvik_wstring& in_messageKey,
                          const std::vector<LocalizableString>& in_parameters, int in_componentId)
        : m_messageKey(in_messageKey), m_parameters(in_parameters), m_componentId(in_componentId)
    {
    }

    talvik_wstring GetLocalizedString(IMessageSource& in_source, const std::string& in_locale,
                                      int& out_nativeErrorCode) const override
    {
        talvik_wstring message;
        if (m_parameters.empty()) {
            in_source.LoadMessage(in_locale, m_messageKey, m_componentId, message,
                                  out_nativeErrorCode);
            return message;
        }
        std::vector<talvik_wstring> texts;
        texts.reserve(m_parameters.size());
        for (const LocalizableString& parameter : m_parameters)
            texts.push_back(parameter.GetLocalizedString(in_source, in_locale));
        in_source.LoadMessage(in_locale, m_messageKey, m_componentId, texts, message,
                              out_nativeErrorCode);
        return message;
    }

    talvik_wstring GetStringForLogging() const override
    {
        talvik_wstring out(L"LocalizableDiagnostic(MessageKey=\"");
        AppendEscapedQuotes(out, m_messageKey);
        out += talvik_wstring(L"\" ComponentID=");
        out += NumberConverter::ConvertInt32ToWString(m_componentId);
        if (!m_parameters.empty()) {
            out += talvik_wstring(L" Params=[");
            for (size_t i = 0; i < m_parameters.size(); ++i) {
                if (i)
                    out += talvik_wstring(L", ");
                out += m_parameters[i].GetStringForLogging();
            }
            out += talvik_wstring(L"]");
        }
        out += talvik_wstring(L")");
        return out;
    }

    int GetComponentID() const override { return m_componentId; }
    const talvik_wstring& GetMessageKey() const override { return m_messageKey; }
    const std::vector<LocalizableString>& GetMessageParameters() const override
    {
        return m_parameters;
    }
    int GetNativeErrorCode(IMessageSource& in_source) const override
    {
        return in_source.GetNativeErrorCode(m_messageKey, m_componentId);
    }
    bool IsPreFormatted() const override { return false; }

private:
    talvik_wstring m_messageKey;
    std::vector<LocalizableString> m_parameters;
    int m_componentId;
};

class LocalizableDiagnostic::PreFormattedDiagnostic : public LocalizableDiagnostic::Impl {
public:
    PreFormattedDiagnostic(const talvik_wstring& in_text, int in_nativeErrorCode)
        : m_text(in_text), m_nativeErrorCode(in_nativeErrorCode)
    {
    }

    talvik_wstring GetLocalizedString(IMessageSource&, const std::string&,
                                      int& out_nativeErrorCode) const override
    {
        out_nativeErrorCode = m_nativeErrorCode;
        return m_text;
    }
    talvik_wstring GetStringForLogging() const override { return m_text; }
    int GetComponentID() const override { return PREFORMATTED_COMPONENT; }
    const talvik_wstring& GetMessageKey() const override { return m_text; }
    const std::vector<LocalizableString>& GetMessageParameters() const override
    {
        return EmptyParameters();
    }
    int GetNativeErrorCode(IMessageSource&) const override { return m_nativeErrorCode; }
    int GetNativeErrorCode() const override { return m_nativeErrorCode; }
    bool IsPreFormatted() const override { return true; }

private:
    talvik_wstring m_text;
    int m_nativeErrorCode;
};

// LocalizableDiagnostic ----------------------------------------------------

talvik_wstring LocalizableDiagnostic::Impl::GetLocalizedString(IMessageSource& in_source,
                                                               const std::string& in_locale) const
{
    int nativeErrorCode = 0;
    return GetLocalizedString(in_source, in_locale, nativeErrorCode);
}

int LocalizableDiagnostic::Impl::GetNativeErrorCode() const
{
    TALVIK_ABORT("Should never be called, is not preformatted!");
}

namespace {

std::vector<LocalizableString> ToParameters(const std::vector<talvik_wstring>& in_texts)
{
    std::vector<LocalizableString> parameters;
    parameters.reserve(in_texts.size());
    for (const talvik_wstring& text : in_texts)
        parameters.push_back(LocalizableString(text));
    return parameters;
}

}  // namespace

LocalizableDiagnostic::LocalizableDiagnostic(int in_componentId,
                                             const talvik_wstring& in_messageKey,
                                             const std::vector<LocalizableString>& in_parameters)
    : LocalizableString(SharedPtr<IImpl>(
          new UnlocalizedDiagnostic(in_messageKey, in_parameters, in_componentId)))
{
}

LocalizableDiagnostic::LocalizableDiagnostic(int in_componentId,
                                             const talvik_wstring& in_messageKey,
                                             const std::vector<talvik_wstring>& in_parameters)
    : LocalizableString(SharedPtr<IImpl>(
          new UnlocalizedDiagnostic(in_messageKey, ToParameters(in_parameters), in_componentId)))
{
}

LocalizableDiagnostic::LocalizableDiagnostic(const talvik_wstring& in_text,
                                             int in_nativeErrorCode)
    : LocalizableString(SharedPtr<IImpl>(new PreFormattedDiagnostic(in_text, in_nativeErrorCode)))
{
}

LocalizableDiagnostic& LocalizableDiagnostic::operator=(const LocalizableString& in_other)
{
    if (!in_other.GetImpl()->IsLocalizedDiagnostic())
        ThrowInvalidAssignmentException();
    m_impl = in_other.GetImpl();
    return *this;
}

LocalizableDiagnostic::~LocalizableDiagnostic() {}

const LocalizableDiagnostic::Impl& LocalizableDiagnostic::GetDiagImpl() const
{
    return static_cast<const Impl&>(*m_impl);
}

bool LocalizableDiagnostic::IsPreFormatted() const
{
    return GetDiagImpl().IsPreFormatted();
}

int LocalizableDiagnostic::GetComponentID() const
{
    return GetDiagImpl().GetComponentID();
}

const talvik_wstring& LocalizableDiagnostic::GetMessageKey() const
{
    return GetDiagImpl().GetMessageKey();
}

const std::vector<LocalizableString>& LocalizableDiagnostic::GetMessageParameters() const
{
    return GetDiagImpl().GetMessageParameters();
}

int LocalizableDiagnostic::GetNativeErrorCode(IMessageSource& in_source) const
{
    return GetDiagImpl().GetNativeErrorCode(in_source);
}

int LocalizableDiagnostic::GetNativeErrorCode() const
{
    return GetDiagImpl().GetNativeErrorCode();
}

talvik_wstring LocalizableDiagnostic::GetLocalizedString(IMessageSource& in_source,
                                                         const std::string& in_locale) const
{
    return GetDiagImpl().GetLocalizedString(in_source, in_locale);
}

talvik_wstring LocalizableDiagnostic::GetLocalizedString(IMessageSource& in_source,
                                                         const std::string& in_locale,
                                                         int& out_nativeErrorCode) const
{
    return GetDiagImpl().GetLocalizedString(in_source, in_locale, out_nativeErrorCode);
}

// LocalizableStringVecBuilder --------------------------------------------

namespace {

talvik_wstring FromNarrow(const char* in_text, int in_length, EncodingType in_encoding)
{
    return talvik_wstring(reinterpret_cast<const unsigned char*>(in_text), in_length,
                          in_encoding);
}

talvik_wstring FromWide(const wchar_t* in_text, int in_length)
{
    if (in_text && in_length == -3)
        in_length = static_cast<int>(talvik_wstring::WideCharStringLength(in_text));
    return talvik_wstring(in_text, in_length);
}

}  // namespace

LocalizableStringVecBuilder::LocalizableStringVecBuilder(unsigned int in_numParameters)
{
    m_parameters.reserve(in_numParameters);
}

LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(
    const LocalizableString& in_parameter)
{
    m_parameters.push_back(in_parameter);
    return *this;
}

LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(
    const talvik_wstring& in_parameter)
{
    return AddParameter(LocalizableString(in_parameter));
}

LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(const char* in_parameter,
                                                                       int in_length,
                                                                       EncodingType in_encoding)
{
    return AddParameter(FromNarrow(in_parameter, in_length, in_encoding));
}

LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(
    const wchar_t* in_parameter, int in_length)
{
    return AddParameter(FromWide(in_parameter, in_length));
}

LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(long long in_parameter)
{
    return AddParameter(NumberConverter::ConvertInt64ToWString(in_parameter));
}

LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(
    unsigned long long in_parameter)
{
    return AddParameter(NumberConverter::ConvertUInt64ToWString(in_parameter));
}

LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(double in_parameter)
{
    return AddParameter(NumberConverter::ConvertDouble64ToWString(in_parameter));
}

LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(
    const std::string& in_parameter)
{
    return AddParameter(talvik_wstring(in_parameter));
}

LocalizableStringVecBuilder& LocalizableStringVecBuilder::AddParameter(
    const std::wstring& in_parameter)
{
    return AddParameter(talvik_wstring(in_parameter));
}

// LocalizableDiagnosticBuilder -------------------------------------------

LocalizableDiagnosticBuilder::LocalizableDiagnosticBuilder(int in_componentId,
                                                           const talvik_wstring& in_messageKey,
                                                           unsigned int in_numParameters)
    : m_messageKey(in_messageKey), m_componentId(in_componentId), m_parameters(in_numParameters)
{
    CheckKey("LocalizableDiagnosticBuilder::LocalizableDiagnosticBuilder", __FILE__, __LINE__);
}

void LocalizableDiagnosticBuilder::CheckKey(const char* in_operation, const char* in_file,
                                            int in_line) const
{
    if (m_messageKey.IsNull()) {
        std::vector<talvik_wstring> parameters;
        parameters.push_back(FromNarrow(in_operation, -3, talvik_wstring::s_appCharEncoding));
        parameters.push_back(FromNarrow(in_file, -3, talvik_wstring::s_appCharEncoding));
        parameters.push_back(NumberConverter::ConvertInt32ToWString(in_line));
        TALVIK_THROW(InvalidOperationException(SupportError(SI_ERR_INVALID_OPR), parameters));
    }
}

void LocalizableDiagnosticBuilder::ReserveParameters(unsigned int in_numParameters)
{
    m_parameters.Reserve(in_numParameters);
}

unsigned int LocalizableDiagnosticBuilder::GetNumParameters() const
{
    return static_cast<unsigned int>(m_parameters.GetParameters().size());
}

const LocalizableString& LocalizableDiagnosticBuilder::GetParameter(unsigned int in_index) const
{
    return m_parameters.GetParameters().at(in_index);
}

void LocalizableDiagnosticBuilder::Clear()
{
    m_parameters.Clear();
}

LocalizableDiagnostic LocalizableDiagnosticBuilder::Build() const
{
    CheckKey("LocalizableDiagnosticBuilder::Build", __FILE__, __LINE__);
    return LocalizableDiagnostic(m_componentId, m_messageKey, m_parameters.GetParameters());
}

}  // namespace Support
}  // namespace Talvik
