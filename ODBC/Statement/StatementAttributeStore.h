// StatementAttributeStore: the statement attribute store as the statement
// layer reads it. The store with the connection's defaults implements it and
// installs its maker; every statement gets a new store from that maker.
#pragma once

#include "Attributes.h"

namespace Talvik {
namespace ODBC {

class Connection;
class Statement;

class StatementAttributeStore : public Attributes {
public:
    typedef StatementAttributeStore* (*Maker)(Statement& in_statement, Connection& in_connection);
    // The maker the statements use; null removes it.
    static void SetMaker(Maker in_maker);
    // ODBCInternalException "StatementAttributesNotAvailable" when none is installed.
    static StatementAttributeStore* MakeNew(Statement& in_statement, Connection& in_connection);

    explicit StatementAttributeStore(Support::IWarningListener* in_warningListener)
        : Attributes(in_warningListener)
    {
    }

    using Attributes::GetAttribute;
    // The value of a standard attribute (borrowed).
    virtual Support::AttributeData* GetAttribute(int32_t in_attribute) = 0;
    // Restores what the current execution changed.
    virtual void RevertToSavedSettings() = 0;
    // Stops following the connection's attributes, before the statement's
    // parts go; a store that follows none has nothing to do.
    virtual void DetachFromConnection() {}

    // The value of a UINT NATIVE attribute.
    SQLULEN GetUIntNative(int32_t in_attribute);
    // The values of two UINT NATIVE attributes, read as one look-up where the
    // store allows.
    virtual void GetUIntNatives(int32_t in_first, SQLULEN& out_first, int32_t in_second,
                                SQLULEN& out_second);
};

}  // namespace ODBC
}  // namespace Talvik
