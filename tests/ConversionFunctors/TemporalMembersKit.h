// The member sets of the date-time and interval sources for the kit's
// call table (included by FunctorTestKit.h, inside its namespace).
#pragma once

// Copies settings from one shared FunctorConfig into a functor's members, so a table of different
// conversions can be driven by a single config type. The static type of m selects the overload,
// and each overload reads just the config fields that its member set has; the other fields have no
// effect on that conversion. The values are assigned as they are, without a range check, so a
// config has to hold sensible values before the call. A member set without a matching overload
// here needs its own Configure.
inline void Configure(SqlToCMembersSourceFractional& m, const FunctorConfig& c)
{
    m.m_sourcePrecision = c.sourcePrecision;
    m.m_fractionalPrecision = c.fractionalPrecision;
}
inline void Configure(SqlToCMembersDateTimeText& m, const FunctorConfig& c)
{
    m.m_sourcePrecision = c.sourcePrecision;
    m.m_fractionalPrecision = c.fractionalPrecision;
    m.m_keepZeroFraction = c.keepZeroFraction;
}
inline void Configure(SqlToCMembersWideTimeText& m, const FunctorConfig& c)
{
    m.m_sourcePrecision = c.sourcePrecision;
    m.m_fractionalPrecision = c.fractionalPrecision;
    m.m_targetEncoding = c.targetEncoding;
    m.m_keepZeroFraction = c.keepZeroFraction;
}
// This set takes no fractional precision, so c.fractionalPrecision changes nothing for it, unlike
// the wide time text above.
inline void Configure(SqlToCMembersWideTimestampText& m, const FunctorConfig& c)
{
    m.m_sourcePrecision = c.sourcePrecision;
    m.m_targetEncoding = c.targetEncoding;
    m.m_keepZeroFraction = c.keepZeroFraction;
}
// Two separate leading precisions: one belongs to the source interval, the other limits the
// leading field of the target.
inline void Configure(SqlToCMembersIntervalLeading& m, const FunctorConfig& c)
{
    m.m_sourceLeadingPrecision = c.sourceLeadingPrecision;
    m.m_leadingPrecision = c.leadingPrecision;
}
inline void Configure(SqlToCMembersIntervalText& m, const FunctorConfig& c)
{
    m.m_sourceLeadingPrecision = c.sourceLeadingPrecision;
    m.m_targetLength = c.targetLength;
    m.m_padLeadingField = c.padLeadingField;
}
inline void Configure(SqlToCMembersSecondsIntervalText& m, const FunctorConfig& c)
{
    m.m_sourceLeadingPrecision = c.sourceLeadingPrecision;
    m.m_sourcePrecision = c.sourcePrecision;
    m.m_targetLength = c.targetLength;
    m.m_padLeadingField = c.padLeadingField;
}
inline void Configure(SqlToCMembersWideIntervalText& m, const FunctorConfig& c)
{
    m.m_sourceLeadingPrecision = c.sourceLeadingPrecision;
    m.m_targetLength = c.targetLength;
    m.m_targetEncoding = c.targetEncoding;
    m.m_padLeadingField = c.padLeadingField;
}
inline void Configure(SqlToCMembersWideSecondsIntervalText& m, const FunctorConfig& c)
{
    m.m_sourceLeadingPrecision = c.sourceLeadingPrecision;
    m.m_sourcePrecision = c.sourcePrecision;
    m.m_targetLength = c.targetLength;
    m.m_targetEncoding = c.targetEncoding;
    m.m_padLeadingField = c.padLeadingField;
}
inline void Configure(SqlToCMembersIntervalNumeric& m, const FunctorConfig& c)
{
    m.m_scale = c.scale;
    m.m_precision = c.precision;
    m.m_sourceLeadingPrecision = c.sourceLeadingPrecision;
}
// Takes the fraction digits of the source where the overload above takes the leading precision.
inline void Configure(SqlToCMembersSecondNumeric& m, const FunctorConfig& c)
{
    m.m_sourcePrecision = c.sourcePrecision;
    m.m_scale = c.scale;
    m.m_precision = c.precision;
}
