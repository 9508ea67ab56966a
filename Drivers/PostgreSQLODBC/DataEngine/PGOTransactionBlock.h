// Statements the server refuses inside a transaction block (VACUUM, CREATE
// DATABASE, REINDEX SYSTEM, ...): in manual-commit mode they must run with no
// transaction open, so the driver opens none for them.
#pragma once

#include <string>

#include "talvik_wstring.h"

namespace Talvik {
namespace PostgreSQLODBC {

// Whether the first statement of in_sql is one the server runs only outside a
// transaction block. Reads keywords only; comments and quoted text between
// them are passed over.
bool IsRefusedInTransactionBlock(const Support::talvik_wstring& in_sql);

// Whether in_sql holds no statement: only blanks, comments and ";". The
// server answers it as an empty query and runs nothing.
bool HasNoStatement(const std::string& in_sql);

// Whether in_sql begins with COPY, the statement that may take the session
// into a copy mode.
bool IsCopyStatement(const std::string& in_sql);

}  // namespace PostgreSQLODBC
}  // namespace Talvik
