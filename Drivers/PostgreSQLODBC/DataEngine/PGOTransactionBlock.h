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

// Whether the statement in the UTF-16 text in_s of in_length units carries a
// locking clause of its own (FOR UPDATE, FOR NO KEY UPDATE, FOR SHARE, FOR
// KEY SHARE outside parentheses), which the server refuses in a cursor held
// over its transaction's end. Strings, quoted names and comments are read by
// the server's lexical rules (backslash escapes when in_backslashQuotes): a
// "for update" inside them is none; neither is a subquery's.
bool HasLockingClause(const char16_t* in_s, int in_length, bool in_backslashQuotes);

}  // namespace PostgreSQLODBC
}  // namespace Talvik
