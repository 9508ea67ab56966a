/*
 * Describes one Unicode collation and turns it into working ICU objects. A DSICollatingSequence
 * holds the settings; DSIUnicodeCollation keeps them and passes them to each collator, LIKE
 * matcher, hasher and sort key getter it creates. Two static builders derive strings from the
 * settings: the locale given to ucol_open and a readable collation name. The static CreateCollator
 * opens that locale and then applies the settings one after another, where a later strength choice
 * replaces an earlier one.
 */
#include "DSIUnicodeCollation.h"

#include <vector>

#include <unicode/ucol.h>

#include "TalvikAbortAt.h"
#include "DSIUnicodeCollator.h"
#include "DSIUnicodeHasher.h"
#include "DSIUnicodeLikeMatcher.h"
#include "DSIUnicodeSortKeyGetter.h"
#include "ICUStatus.h"
#include "TalvikAbort.h"

namespace Talvik {
namespace DSI {

using namespace Support;

namespace {

// The id lives in a function-local static, so the reference that GetTypeID returns stays valid
// after the collation object is gone.
const TDWGuid& UnicodeTypeId()
{
    static const TDWGuid s_typeId("4F5771D3-B27E-4B59-B12A-9E1BAACB67F6", true);
    return s_typeId;
}

// Closes the collator unless configuration finished.
struct CollatorGuard {
    // Null means there is nothing to close: either ucol_open gave no collator, or ownership has
    // already passed to the caller.
    UCollator* collator;
    ~CollatorGuard()
    {
        if (collator)
            ucol_close(collator);
    }
};

// ICU reports failure only through the status argument, so every attribute change goes through
// here to have its status checked under one name.
void SetAttribute(UCollator* in_collator, UColAttribute in_attribute, UColAttributeValue in_value)
{
    UErrorCode status = U_ZERO_ERROR;
    ucol_setAttribute(in_collator, in_attribute, in_value, &status);
    CheckICUStatus(status, "ucol_setAttribute");
}

}  // namespace

// The enumerator value is used directly as an index, so the list must keep the order of
// DSICollationType. There is no range check here; callers in this class ask IsKnown first.
const std::string& DSIExtCollationTypeTable::GetValue(DSICollationType in_type)
{
    static const std::vector<std::string> s_keywords = {
        "standard", "big5han", "dictionary", "direct", "gb2312han", "phonebook",
        "phonetic", "pinyin", "reformed", "search", "stroke", "traditional",
        "unihan", "compat", "eor", "searchjl", "zhuyin"};
    return s_keywords[static_cast<size_t>(in_type)];
}

// Equality covers settings that the collation name leaves out, such as m_maxVariable. Two
// collations can therefore share a name and still be unequal, so the name must not serve as a key
// in place of this comparison.
bool DSICollatingSequence::operator==(const DSICollatingSequence& in_other) const
{
    return m_language == in_other.m_language && m_country == in_other.m_country &&
           m_variant == in_other.m_variant && m_collationType == in_other.m_collationType &&
           m_variableWeighting == in_other.m_variableWeighting &&
           m_maxVariable == in_other.m_maxVariable && m_caseFirst == in_other.m_caseFirst &&
           m_isFrenchCollation == in_other.m_isFrenchCollation &&
           m_isNormalized == in_other.m_isNormalized && m_isNumeric == in_other.m_isNumeric &&
           m_isCaseSensitive == in_other.m_isCaseSensitive &&
           m_isAccentSensitive == in_other.m_isAccentSensitive &&
           m_isKanaSensitive == in_other.m_isKanaSensitive &&
           m_isIdentical == in_other.m_isIdentical;
}

DSIUnicodeCollation::DSIUnicodeCollation(const DSICollatingSequence& in_sequence)
    : m_sequence(in_sequence), m_name(CreateUnicodeCollationString(in_sequence))
{
}

DSIUnicodeCollation::~DSIUnicodeCollation() {}

// The type ids are compared first, which rejects other kinds of collation before the cast. The
// cast can still give null if a different class reports the same id, and that counts as unequal.
bool DSIUnicodeCollation::IsEqual(const ICollation& in_other) const
{
    if (!(in_other.GetTypeID() == UnicodeTypeId()))
        return false;
    const DSIUnicodeCollation* other = dynamic_cast<const DSIUnicodeCollation*>(&in_other);
    return other && other->m_sequence == m_sequence;
}

const talvik_wstring& DSIUnicodeCollation::GetCollationName() const { return m_name; }

const TDWGuid& DSIUnicodeCollation::GetTypeID() const { return UnicodeTypeId(); }

AutoPtr<ICollator> DSIUnicodeCollation::CreateCollator(EncodingType in_encoding) const
{
    return AutoPtr<ICollator>(new DSIUnicodeCollator(m_sequence, in_encoding));
}

// The pattern is parsed once, here, into UTF-16 bytes and run records. The encoding still goes to
// the matcher because the values it will be given arrive in that encoding.
AutoPtr<ILikeMatcher> DSIUnicodeCollation::CreateLikeMatcher(const unsigned char* in_pattern,
                                                             unsigned int in_patternLength,
                                                             const unsigned char* in_escape,
                                                             unsigned int in_escapeLength,
                                                             EncodingType in_encoding) const
{
    LikeRunRecords records;
    std::vector<unsigned char> unescaped;
    DSIUnicodeLikeHelper::ParsePatternAndEscapeStrings(in_pattern, in_patternLength, in_escape, in_escapeLength,
                                                       in_encoding, records, unescaped);
    return AutoPtr<ILikeMatcher>(new DSIUnicodeLikeMatcher(in_encoding, m_sequence, std::move(unescaped), records));
}

AutoPtr<IHasher> DSIUnicodeCollation::CreateHasher(EncodingType in_encoding) const
{
    return AutoPtr<IHasher>(new DSIUnicodeHasher(m_sequence, in_encoding));
}

AutoPtr<ISortKeyGetter> DSIUnicodeCollation::CreateSortKeyGetter(EncodingType in_encoding) const
{
    return AutoPtr<ISortKeyGetter>(new DSIUnicodeSortKeyGetter(m_sequence, in_encoding));
}

// Builds the ICU locale id, for example de, DE and the phonebook type give
// de_DE@collation=phonebook. The language is required; country and variant are added only when
// present. The keyword is left off for the standard type and for an unknown one, so ICU then uses
// the locale's own default collation.
std::string DSIUnicodeCollation::CreateUnicodeLocaleString(const DSICollatingSequence& in_collatingSequence)
{
    TALVIK_ASSERT_AT(!in_collatingSequence.m_language.empty(), "Client/DSIUnicodeCollation", __LINE__);
    std::string locale = in_collatingSequence.m_language;
    if (!in_collatingSequence.m_country.empty())
        locale += "_" + in_collatingSequence.m_country;
    if (!in_collatingSequence.m_variant.empty())
        locale += "_" + in_collatingSequence.m_variant;
    DSICollationType type = in_collatingSequence.m_collationType;
    if (type != DSI_COLLATION_STANDARD && DSIExtCollationTypeTable::IsKnown(type))
        locale += "@collation=" + DSIExtCollationTypeTable::GetValue(type);
    return locale;
}

// Joins the type keyword, the locale parts and a suffix for each setting. For example, a standard
// de_DE sequence that is sensitive to case only and has numeric ordering gives
// standard_de_DE_CS_AI_HI_NUMERIC. An unknown type is written as UNKNOWN rather than being looked
// up, since the lookup would index past the list.
talvik_wstring DSIUnicodeCollation::CreateUnicodeCollationString(
    const DSICollatingSequence& in_sequence)
{
    std::string name = DSIExtCollationTypeTable::IsKnown(in_sequence.m_collationType)
                           ? DSIExtCollationTypeTable::GetValue(in_sequence.m_collationType)
                           : std::string("UNKNOWN");
    for (const std::string* part :
         {&in_sequence.m_language, &in_sequence.m_country, &in_sequence.m_variant}) {
        if (!part->empty())
            name += "_" + *part;
    }
    // An identical-level collation gets one suffix in place of the three sensitivity suffixes, so
    // the name does not show how those flags are set.
    if (in_sequence.m_isIdentical) {
        name += "_IDENT";
    } else {
        name += in_sequence.m_isCaseSensitive ? "_CS" : "_CI";
        name += in_sequence.m_isAccentSensitive ? "_AS" : "_AI";
        name += in_sequence.m_isKanaSensitive ? "_HS" : "_HI";
    }
    if (in_sequence.m_caseFirst == 1)
        name += "_CFL";
    else if (in_sequence.m_caseFirst == 2)
        name += "_CFU";
    if (in_sequence.m_variableWeighting == 1)
        name += "_IPB";
    else if (in_sequence.m_variableWeighting == 2)
        name += "_IPS";
    if (in_sequence.m_isFrenchCollation)
        name += "_CB";
    if (in_sequence.m_isNormalized)
        name += "_NFD";
    if (in_sequence.m_isNumeric)
        name += "_NUMERIC";
    return talvik_wstring(name);
}

// Returns a collator that the caller owns and must close with ucol_close. The encoding is not
// used, as the ICU settings are the same for each one.
UCollator* DSIUnicodeCollation::CreateCollator(const DSICollatingSequence& in_sequence,
                                               EncodingType,
                                               const std::string& in_localeString)
{
    UErrorCode status = U_ZERO_ERROR;
    // The guard takes the collator before the status check, so an exception from that check or
    // from a later setting closes it.
    CollatorGuard guard{ucol_open(in_localeString.c_str(), &status)};
    CheckICUStatus(status, "ucol_open");
    UCollator* collator = guard.collator;

    // Case and accent sensitivity together need the tertiary level, accents alone the secondary,
    // and neither the primary. Case alone has no level of its own: the strength stays primary and
    // the separate case level is switched on, so a and A differ while a and á compare equal.
    UColAttributeValue strength = UCOL_PRIMARY;
    if (in_sequence.m_isCaseSensitive && in_sequence.m_isAccentSensitive) {
        strength = UCOL_TERTIARY;
    } else if (in_sequence.m_isCaseSensitive) {
        strength = UCOL_PRIMARY;
        SetAttribute(collator, UCOL_CASE_LEVEL, UCOL_ON);
    } else if (in_sequence.m_isAccentSensitive) {
        strength = UCOL_SECONDARY;
    }
    // These two run after the case and accent choice and replace its strength; identical comes
    // last and so wins over kana.
    if (in_sequence.m_isKanaSensitive)
        strength = UCOL_QUATERNARY;
    if (in_sequence.m_isIdentical)
        strength = UCOL_IDENTICAL;
    ucol_setStrength(collator, strength);

    if (in_sequence.m_caseFirst == 1)
        SetAttribute(collator, UCOL_CASE_FIRST, UCOL_LOWER_FIRST);
    else if (in_sequence.m_caseFirst == 2)
        SetAttribute(collator, UCOL_CASE_FIRST, UCOL_UPPER_FIRST);

    // Values outside 0 to 2 leave the locale's own handling in place.
    switch (in_sequence.m_variableWeighting) {
    case 0:
        SetAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE);
        break;
    case 1:
        SetAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED);
        break;
    case 2:
        SetAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED);
        // Shifted handling ignores variable characters on the first three levels, and they count
        // again only at the fourth. The strength is raised to reach it, except where the kana or
        // identical setting already does.
        if (!in_sequence.m_isKanaSensitive && !in_sequence.m_isIdentical)
            ucol_setStrength(collator, UCOL_QUATERNARY);
        break;
    default:
        break;
    }

    static const UColReorderCode s_groups[] = {UCOL_REORDER_CODE_SPACE,
                                               UCOL_REORDER_CODE_PUNCTUATION,
                                               UCOL_REORDER_CODE_SYMBOL,
                                               UCOL_REORDER_CODE_CURRENCY};
    // The setting is an index into s_groups: 1, for instance, makes spaces and punctuation
    // variable. A value outside 0 to 3 leaves the locale's default.
    if (in_sequence.m_maxVariable >= 0 && in_sequence.m_maxVariable <= 3) {
        status = U_ZERO_ERROR;
        ucol_setMaxVariable(collator, s_groups[in_sequence.m_maxVariable], &status);
        CheckICUStatus(status, "ucol_setMaxVariable");
    }

    if (in_sequence.m_isFrenchCollation)
        SetAttribute(collator, UCOL_FRENCH_COLLATION, UCOL_ON);
    if (in_sequence.m_isNumeric)
        SetAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON);
    if (in_sequence.m_isNormalized)
        SetAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON);
    // Hands ownership to the caller. Without this the guard would close the collator on return and
    // the caller would get a dangling pointer.
    guard.collator = nullptr;
    return collator;
}

}  // namespace DSI
}  // namespace Talvik
