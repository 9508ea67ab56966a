/*
 * Collects the results that conversions post. One listener keeps a single result, judged by its
 * conversion state; the other sorts the current row number into a warning or an error set by what
 * the result's Check returns. The row sets grow from post to post until Reset empties them.
 */
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/MultiRowsConversionListener.h"
#include "TypedDataWrapper/SingleRowConversionListener.h"

namespace Talvik {
namespace Support {

namespace {

// Only string and fractional truncation are warnings; every other state
// (custom ones included) weighs as an error.
bool IsWarning(const ConversionResult& in_result)
{
    return in_result.m_conversionState == CONV_STRING_TRUNCATION ||
           in_result.m_conversionState == CONV_FRACTIONAL_TRUNCATION;
}

}  // namespace

SingleRowConversionListener::SingleRowConversionListener() {}

SingleRowConversionListener::~SingleRowConversionListener() {}

void SingleRowConversionListener::Post(const ConversionResult& in_result)
{
    if (&in_result == m_result.Get())
        return;
    // A warning after an error would report the conversion as a success with
    // remarks; the error stays.
    if (m_result && !IsWarning(*m_result) && IsWarning(in_result))
        return;
    // The copy is made before the held result is given up, so an exception from Clone leaves the
    // old one in place. Of two errors, or of two warnings, the later one stays.
    AutoPtr<ConversionResult> copy(in_result.Clone());
    m_result = std::move(copy);
}

// Column index 0 is reported as column 1.
MultiRowsConversionListener::MultiRowsConversionListener(uint16_t in_columnIndex,
                                                         uint32_t& in_rowNumber,
                                                         IWarningListener& in_warningListener)
    : m_columnNumber(static_cast<uint16_t>(in_columnIndex + 1)),
      m_rowNumber(in_rowNumber),
      m_warningListener(in_warningListener)
{
}

MultiRowsConversionListener::~MultiRowsConversionListener() {}

void MultiRowsConversionListener::Post(const ConversionResult& in_result)
{
    // Read once, so that the row given to Check and the row stored as an error agree.
    const uint32_t row = m_rowNumber;
    if (in_result.Check(&m_warningListener, m_columnNumber, static_cast<int32_t>(row), false) != 0)
        m_errorRows.insert(row);
    else
        OnWarning();
}

void MultiRowsConversionListener::RegisterRowNumberSource(const uint32_t& in_rowNumber)
{
    m_rowNumber = in_rowNumber;
}

void MultiRowsConversionListener::Reset()
{
    m_warningRows.clear();
    m_errorRows.clear();
}

void MultiRowsConversionListener::OnWarning()
{
    m_warningRows.insert(m_rowNumber);
}

void MultiRowsConversionListener::OnError()
{
    m_errorRows.insert(m_rowNumber);
}

}  // namespace Support
}  // namespace Talvik
