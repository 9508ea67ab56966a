// A warning listener that records every post, for the value-model tests.
#pragma once

#include <string>
#include <vector>

#include "ErrorException.h"
#include "IWarningListener.h"
#include "TypedDataTestUtil.h"

namespace tdw_test {

// Records errors and warnings posted through IWarningListener, in the order they arrive, so that a
// test can look at them afterwards. Each Post override boils its arguments down to one call of
// Add, which converts the text with U8 and appends a Posted. The first int argument is dropped,
// and so is the SQLSTATE where one is given. There is no lock, so posts from several threads must
// be serialized by the caller.
struct Posted {
    bool isError;
    Talvik::Support::DiagState state;  // DIAG_INVALID when posted by SQLSTATE
    // Holds the message key, or the message text itself for a preformatted post.
    std::string key;
    // Row and column are both -1 for a post made from an ErrorException.
    int row;
    int column;
    // Empty both when the overload takes no parameters and when it was given an empty list.
    std::vector<std::string> params;
};

class RecordingWarningListener : public Talvik::Support::IWarningListener {
public:
    // Nothing in the class clears this, so a test that checks in stages has to clear it or count
    // from the old size.
    std::vector<Posted> posts;

    // The reference is to the member itself, so a later SetLocale changes what an earlier caller
    // sees.
    const std::string& GetLocale() const override { return m_locale; }
    void SetLocale(const std::string& in_locale) override { m_locale = in_locale; }

    void PostError(Talvik::Support::DiagState s, int, const Talvik::Support::talvik_wstring& k,
                   const std::vector<Talvik::Support::talvik_wstring>& p, int r, int c) override
    {
        Add(true, s, k, r, c, &p);
    }
    void PostError(Talvik::Support::DiagState s, int, const Talvik::Support::talvik_wstring& k, int r,
                   int c) override
    {
        Add(true, s, k, r, c);
    }
    void PostError(const Talvik::Support::SQLState&, int, const Talvik::Support::talvik_wstring& k,
                   const std::vector<Talvik::Support::talvik_wstring>& p, int r, int c) override
    {
        Add(true, Talvik::Support::DIAG_INVALID, k, r, c, &p);
    }
    void PostError(const Talvik::Support::SQLState&, int, const Talvik::Support::talvik_wstring& k,
                   int r, int c) override
    {
        Add(true, Talvik::Support::DIAG_INVALID, k, r, c);
    }
    // Only the key or text of the exception is kept; its message parameters are not copied into
    // the record.
    void PostError(const Talvik::Support::ErrorException& e) override
    {
        Add(true, Talvik::Support::DIAG_INVALID, e.GetMessageKeyOrText(), -1, -1);
    }
    void PostPreformattedError(Talvik::Support::DiagState s, int,
                               const Talvik::Support::talvik_wstring& t, int r, int c) override
    {
        Add(true, s, t, r, c);
    }
    void PostPreformattedError(const Talvik::Support::SQLState&, int,
                               const Talvik::Support::talvik_wstring& t, int r, int c) override
    {
        Add(true, Talvik::Support::DIAG_INVALID, t, r, c);
    }
    void PostPreformattedWarning(Talvik::Support::DiagState s, int,
                                 const Talvik::Support::talvik_wstring& t, int r, int c) override
    {
        Add(false, s, t, r, c);
    }
    void PostPreformattedWarning(const Talvik::Support::SQLState&, int,
                                 const Talvik::Support::talvik_wstring& t, int r, int c) override
    {
        Add(false, Talvik::Support::DIAG_INVALID, t, r, c);
    }
    void PostWarning(Talvik::Support::DiagState s, int, const Talvik::Support::talvik_wstring& k, int r,
                     int c) override
    {
        Add(false, s, k, r, c);
    }
    void PostWarning(const Talvik::Support::SQLState&, int, const Talvik::Support::talvik_wstring& k,
                     int r, int c) override
    {
        Add(false, Talvik::Support::DIAG_INVALID, k, r, c);
    }
    void PostWarning(Talvik::Support::DiagState s, int, const Talvik::Support::talvik_wstring& k,
                     const std::vector<Talvik::Support::talvik_wstring>& p, int r, int c) override
    {
        Add(false, s, k, r, c, &p);
    }
    void PostWarning(const Talvik::Support::SQLState&, int, const Talvik::Support::talvik_wstring& k,
                     const std::vector<Talvik::Support::talvik_wstring>& p, int r, int c) override
    {
        Add(false, Talvik::Support::DIAG_INVALID, k, r, c, &p);
    }
    // Here the caller names the state, so it is recorded, unlike in the PostError overload that
    // takes an exception.
    void PostWarning(const Talvik::Support::ErrorException& e, Talvik::Support::DiagState s) override
    {
        Add(false, s, e.GetMessageKeyOrText(), -1, -1);
    }
    void PostWarning(const Talvik::Support::ErrorException& e, const Talvik::Support::SQLState&) override
    {
        Add(false, Talvik::Support::DIAG_INVALID, e.GetMessageKeyOrText(), -1, -1);
    }

private:
    // in_params is a pointer so that overloads without parameters can leave it out. The strings
    // are copied during the call, so the record does not depend on the caller's arguments
    // afterwards.
    void Add(bool in_error, Talvik::Support::DiagState in_state,
             const Talvik::Support::talvik_wstring& in_key, int in_row, int in_column,
             const std::vector<Talvik::Support::talvik_wstring>* in_params = nullptr)
    {
        Posted p{in_error, in_state, U8(in_key), in_row, in_column, {}};
        if (in_params)
            for (const auto& param : *in_params)
                p.params.push_back(U8(param));
        posts.push_back(p);
    }

    // Only returned and replaced through the locale accessors; it has no effect on what is
    // recorded.
    std::string m_locale = "en-US";
};

}  // namespace tdw_test
