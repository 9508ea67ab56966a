// ICU's regular expressions, from the i18n library opened at the first call.
//
// Regular expressions are the only part of ICU's i18n library the driver
// reaches, and a connection and its statements seldom run one; linking the
// library makes every process that loads the driver map and relocate it (a
// tenth of a short process's time). The C functions SafeRegex and
// talvik_wstring's regex calls use are defined here under ICU's own
// (versioned) names, so the callers keep ICU's interface, and each forwards
// to the library the first call opens: the one of the ICU version these
// headers belong to, beside the common library the driver links. It stays
// open for the process's life, as linked libraries do.
//
// Without the library each call fails with U_MISSING_RESOURCE_ERROR, which
// the callers report as they report any ICU failure.
#include <unicode/uregex.h>
#include <unicode/uvernum.h>

#include <dlfcn.h>

#include <type_traits>

#define PLENTH_ICU_TEXT2(x) #x
#define PLENTH_ICU_TEXT(x) PLENTH_ICU_TEXT2(x)

namespace {

// ICU's soname carries the major version: "libicui18n.so.72".
const char ICU_I18N_LIBRARY[] = "libicui18n.so." PLENTH_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM);

struct RegexLibrary {
    decltype(&uregex_open) open = nullptr;
    decltype(&uregex_openC) openC = nullptr;
    decltype(&uregex_clone) clone = nullptr;
    decltype(&uregex_close) close = nullptr;
    decltype(&uregex_setText) setText = nullptr;
    decltype(&uregex_find) find = nullptr;
    decltype(&uregex_lookingAt) lookingAt = nullptr;
    decltype(&uregex_start) start = nullptr;
    decltype(&uregex_end) end = nullptr;
    decltype(&uregex_setStackLimit) setStackLimit = nullptr;
    decltype(&uregex_replaceAll) replaceAll = nullptr;
    decltype(&uregex_replaceFirst) replaceFirst = nullptr;
    bool loaded = false;

    RegexLibrary()
    {
        void* handle = dlopen(ICU_I18N_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        bool complete = true;
        // The names as the headers rename them (uregex_open_72, ...).
        auto take = [&](auto& out_function, const char* in_name) {
            void* symbol = dlsym(handle, in_name);
            complete = complete && symbol != nullptr;
            out_function = reinterpret_cast<std::remove_reference_t<decltype(out_function)>>(symbol);
        };
        take(open, PLENTH_ICU_TEXT(uregex_open));
        take(openC, PLENTH_ICU_TEXT(uregex_openC));
        take(clone, PLENTH_ICU_TEXT(uregex_clone));
        take(close, PLENTH_ICU_TEXT(uregex_close));
        take(setText, PLENTH_ICU_TEXT(uregex_setText));
        take(find, PLENTH_ICU_TEXT(uregex_find));
        take(lookingAt, PLENTH_ICU_TEXT(uregex_lookingAt));
        take(start, PLENTH_ICU_TEXT(uregex_start));
        take(end, PLENTH_ICU_TEXT(uregex_end));
        take(setStackLimit, PLENTH_ICU_TEXT(uregex_setStackLimit));
        take(replaceAll, PLENTH_ICU_TEXT(uregex_replaceAll));
        take(replaceFirst, PLENTH_ICU_TEXT(uregex_replaceFirst));
        if (!complete) {
            dlclose(handle);
            return;
        }
        loaded = true;
    }
};

// The library, or null (with the status set) when it cannot be opened. Like
// ICU's own functions, a call with a failure already in the status does
// nothing.
const RegexLibrary* Regex(UErrorCode* io_status)
{
    static const RegexLibrary library;
    if (io_status == nullptr || U_FAILURE(*io_status))
        return nullptr;
    if (!library.loaded) {
        *io_status = U_MISSING_RESOURCE_ERROR;
        return nullptr;
    }
    return &library;
}

}  // namespace

U_CAPI URegularExpression* U_EXPORT2 uregex_open(const UChar* pattern, int32_t patternLength,
                                                 uint32_t flags, UParseError* pe, UErrorCode* status)
{
    const RegexLibrary* regex = Regex(status);
    return regex ? regex->open(pattern, patternLength, flags, pe, status) : nullptr;
}

U_CAPI URegularExpression* U_EXPORT2 uregex_openC(const char* pattern, uint32_t flags, UParseError* pe,
                                                  UErrorCode* status)
{
    const RegexLibrary* regex = Regex(status);
    return regex ? regex->openC(pattern, flags, pe, status) : nullptr;
}

U_CAPI URegularExpression* U_EXPORT2 uregex_clone(const URegularExpression* regexp, UErrorCode* status)
{
    const RegexLibrary* regex = Regex(status);
    return regex ? regex->clone(regexp, status) : nullptr;
}

U_CAPI void U_EXPORT2 uregex_close(URegularExpression* regexp)
{
    // Only a library that made the expression can hold one to close.
    UErrorCode status = U_ZERO_ERROR;
    const RegexLibrary* regex = Regex(&status);
    if (regex != nullptr && regexp != nullptr)
        regex->close(regexp);
}

U_CAPI void U_EXPORT2 uregex_setText(URegularExpression* regexp, const UChar* text, int32_t textLength,
                                     UErrorCode* status)
{
    const RegexLibrary* regex = Regex(status);
    if (regex != nullptr)
        regex->setText(regexp, text, textLength, status);
}

U_CAPI UBool U_EXPORT2 uregex_find(URegularExpression* regexp, int32_t startIndex, UErrorCode* status)
{
    const RegexLibrary* regex = Regex(status);
    return regex ? regex->find(regexp, startIndex, status) : false;
}

U_CAPI UBool U_EXPORT2 uregex_lookingAt(URegularExpression* regexp, int32_t startIndex, UErrorCode* status)
{
    const RegexLibrary* regex = Regex(status);
    return regex ? regex->lookingAt(regexp, startIndex, status) : false;
}

U_CAPI int32_t U_EXPORT2 uregex_start(URegularExpression* regexp, int32_t groupNum, UErrorCode* status)
{
    const RegexLibrary* regex = Regex(status);
    return regex ? regex->start(regexp, groupNum, status) : -1;
}

U_CAPI int32_t U_EXPORT2 uregex_end(URegularExpression* regexp, int32_t groupNum, UErrorCode* status)
{
    const RegexLibrary* regex = Regex(status);
    return regex ? regex->end(regexp, groupNum, status) : -1;
}

U_CAPI void U_EXPORT2 uregex_setStackLimit(URegularExpression* regexp, int32_t limit, UErrorCode* status)
{
    const RegexLibrary* regex = Regex(status);
    if (regex != nullptr)
        regex->setStackLimit(regexp, limit, status);
}

U_CAPI int32_t U_EXPORT2 uregex_replaceAll(URegularExpression* regexp, const UChar* replacementText,
                                           int32_t replacementLength, UChar* destBuf, int32_t destCapacity,
                                           UErrorCode* status)
{
    const RegexLibrary* regex = Regex(status);
    return regex ? regex->replaceAll(regexp, replacementText, replacementLength, destBuf, destCapacity, status)
                 : 0;
}

U_CAPI int32_t U_EXPORT2 uregex_replaceFirst(URegularExpression* regexp, const UChar* replacementText,
                                             int32_t replacementLength, UChar* destBuf, int32_t destCapacity,
                                             UErrorCode* status)
{
    const RegexLibrary* regex = Regex(status);
    return regex ? regex->replaceFirst(regexp, replacementText, replacementLength, destBuf, destCapacity,
                                       status)
                 : 0;
}
