// The listener of a bulk SQL-to-C converter: each posted result becomes at
// once a diagnostic of the handle, stamped with the column and current row.
#pragma once

#include <cstdint>
#include <set>

#include "TypedDataWrapper/IConversionListener.h"

namespace Talvik {
namespace Support {

class IWarningListener;

// Lives as long as the converter wrapper of one bound column, which owns the
// row counter and advances it; one thread at a time, no lock.
class MultiRowsConversionListener : public IBulkConversionListener {
public:
    // Posts carry column in_columnIndex + 1. Both references are borrowed.
    MultiRowsConversionListener(uint16_t in_columnIndex, uint32_t& in_rowNumber,
                                IWarningListener& in_warningListener);
    ~MultiRowsConversionListener() override;

    // Warnings and errors are posted to the warning listener (never thrown),
    // and the row is remembered in the matching set. When the check throws,
    // neither set changes.
    void Post(const ConversionResult& in_result) override;

    const uint32_t& GetRowNumberSource() const override { return m_rowNumber; }
    // Copies the counter's current value; later changes of it are not seen.
    void RegisterRowNumberSource(const uint32_t& in_rowNumber) override;
    // Empties both row sets; the column, counter and listener stay.
    void Reset() override;

    // Records a warning for the current row that a derived listener keeps back
    // instead of posting.
    void OnWarning();
    // Records an error for the current row that was posted elsewhere (a
    // conversion that threw instead of posting).
    void OnError();

    uint16_t GetColumnNumber() const { return m_columnNumber; }
    const std::set<uint32_t>& GetWarningRows() const { return m_warningRows; }
    const std::set<uint32_t>& GetErrorRows() const { return m_errorRows; }

private:
    uint16_t m_columnNumber;
    uint32_t& m_rowNumber;
    IWarningListener& m_warningListener;
    std::set<uint32_t> m_warningRows;
    std::set<uint32_t> m_errorRows;
};

}  // namespace Support
}  // namespace Talvik
