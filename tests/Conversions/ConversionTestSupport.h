// Listeners that record what conversions post, for the conversion tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "IWarningListener.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"

namespace conv_test {

using namespace Talvik::Support;

// Keeps a copy of every result posted.
class RecordingConversionListener : public IConversionListener {
public:
    void Post(const ConversionResult& in_result) override
    {
        m_results.emplace_back(new ConversionResult(in_result));
    }
    size_t Count() const { return m_results.size(); }
    bool Empty() const { return m_results.empty(); }
    const ConversionResult& Last() const { return *m_results.back(); }
    void Clear() { m_results.clear(); }
    bool AllInState(TypeConversionState in_state) const
    {
        for (const auto& r : m_results) {
            if (r->m_conversionState != in_state)
                return false;
        }
        return true;
    }

    // The one result posted: "" for none, else "<state>/<specifier>" where
    // the specifier is the overflow or fractional one of that state.
    std::string Only() const
    {
        if (m_results.empty())
            return "";
        if (m_results.size() != 1)
            return "many";
        return Describe(*m_results[0]);
    }

    static std::string Describe(const ConversionResult& in_result)
    {
        std::string s = std::to_string(in_result.m_conversionState);
        if (in_result.m_conversionState == CONV_NUMERIC_OUT_OF_RANGE ||
            in_result.m_conversionState == CONV_INTERVAL_FIELD_OVERFLOW)
            s += "/" + std::to_string(in_result.m_overflowSpecifier);
        if (in_result.m_conversionState == CONV_FRACTIONAL_TRUNCATION)
            s += "/" + std::to_string(in_result.m_fractionalTruncationSpecifier);
        return s;
    }

private:
    std::vector<std::unique_ptr<ConversionResult>> m_results;
};

// Short names of the posts a table row expects.
inline std::string OutOfRange(int in_specifier) { return "5/" + std::to_string(in_specifier); }
inline std::string FractTrunc(int in_specifier) { return "9/" + std::to_string(in_specifier); }
const std::string NONE = "";
const std::string INVALID_CHAR = "11";
const std::string STR_TRUNC = "7";
const std::string STR_TRUNC_ERR = "8";
const std::string DATETIME_OVERFLOW = "3";
const std::string ABOVE = OutOfRange(0);
const std::string BELOW = OutOfRange(1);
const std::string UNKNOWN_RANGE = OutOfRange(2);

// One record per call, with what arrived.
struct WarningRecord {
    std::string kind;  // "error", "warning", "preformatted-error", "preformatted-warning"
    std::string sqlState;
    int componentId;
    std::string key;
    std::vector<std::string> params;
    int row;
    int column;
};

class RecordingWarningListener : public IWarningListener {
public:
    std::vector<WarningRecord> m_records;

    const std::string& GetLocale() const override { return m_locale; }
    void SetLocale(const std::string& in_locale) override { m_locale = in_locale; }

    void PostError(DiagState in_state, int in_component, const talvik_wstring& in_key,
                   const std::vector<talvik_wstring>& in_params, int in_row, int in_col) override
    {
        Add("error", SQLState(in_state), in_component, in_key, in_params, in_row, in_col);
    }
    void PostError(DiagState in_state, int in_component, const talvik_wstring& in_key, int in_row,
                   int in_col) override
    {
        Add("error", SQLState(in_state), in_component, in_key, {}, in_row, in_col);
    }
    void PostError(const SQLState& in_state, int in_component, const talvik_wstring& in_key,
                   const std::vector<talvik_wstring>& in_params, int in_row, int in_col) override
    {
        Add("error", in_state, in_component, in_key, in_params, in_row, in_col);
    }
    void PostError(const SQLState& in_state, int in_component, const talvik_wstring& in_key,
                   int in_row, int in_col) override
    {
        Add("error", in_state, in_component, in_key, {}, in_row, in_col);
    }
    void PostError(const ErrorException&) override { Add("exception", SQLState(), 0, talvik_wstring(""), {}, 0, 0); }
    void PostPreformattedError(DiagState in_state, int, const talvik_wstring& in_text, int in_row,
                               int in_col) override
    {
        Add("preformatted-error", SQLState(in_state), 0, in_text, {}, in_row, in_col);
    }
    void PostPreformattedError(const SQLState& in_state, int, const talvik_wstring& in_text,
                               int in_row, int in_col) override
    {
        Add("preformatted-error", in_state, 0, in_text, {}, in_row, in_col);
    }
    void PostPreformattedWarning(DiagState in_state, int, const talvik_wstring& in_text,
                                 int in_row, int in_col) override
    {
        Add("preformatted-warning", SQLState(in_state), 0, in_text, {}, in_row, in_col);
    }
    void PostPreformattedWarning(const SQLState& in_state, int, const talvik_wstring& in_text,
                                 int in_row, int in_col) override
    {
        Add("preformatted-warning", in_state, 0, in_text, {}, in_row, in_col);
    }
    void PostWarning(DiagState in_state, int in_component, const talvik_wstring& in_key,
                     int in_row, int in_col) override
    {
        Add("warning", SQLState(in_state), in_component, in_key, {}, in_row, in_col);
    }
    void PostWarning(const SQLState& in_state, int in_component, const talvik_wstring& in_key,
                     int in_row, int in_col) override
    {
        Add("warning", in_state, in_component, in_key, {}, in_row, in_col);
    }
    void PostWarning(DiagState in_state, int in_component, const talvik_wstring& in_key,
                     const std::vector<talvik_wstring>& in_params, int in_row, int in_col) override
    {
        Add("warning", SQLState(in_state), in_component, in_key, in_params, in_row, in_col);
    }
    void PostWarning(const SQLState& in_state, int in_component, const talvik_wstring& in_key,
                     const std::vector<talvik_wstring>& in_params, int in_row, int in_col) override
    {
        Add("warning", in_state, in_component, in_key, in_params, in_row, in_col);
    }
    void PostWarning(const ErrorException&, DiagState) override { Add("exception", SQLState(), 0, talvik_wstring(""), {}, 0, 0); }
    void PostWarning(const ErrorException&, const SQLState&) override { Add("exception", SQLState(), 0, talvik_wstring(""), {}, 0, 0); }

private:
    void Add(const char* in_kind, const SQLState& in_state, int in_component,
             const talvik_wstring& in_key, const std::vector<talvik_wstring>& in_params, int in_row,
             int in_col)
    {
        WarningRecord r{in_kind, in_state.IsSet() ? in_state.c_str() : "", in_component,
                        in_key.GetAsAnsiString(ENC_UTF_8), {}, in_row, in_col};
        for (const talvik_wstring& p : in_params)
            r.params.push_back(p.GetAsAnsiString(ENC_UTF_8));
        m_records.push_back(r);
    }
    std::string m_locale;
};

// Wide text in UTF-16LE for the wide readers.
inline std::u16string Utf16(const std::string& in_ascii)
{
    return std::u16string(in_ascii.begin(), in_ascii.end());
}

}  // namespace conv_test
