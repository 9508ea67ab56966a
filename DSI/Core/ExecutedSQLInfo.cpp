/*
 * Defines the fixed set of statement kinds a result can report, each an immutable static object
 * that pairs a numeric code with its name text. IResult::GetExecutedSQLInfo() returns one of them
 * by reference, so they must outlive the results that hand them out. They are built by dynamic
 * initialization, and C++ leaves the order between source files open, so a static initializer
 * elsewhere can't count on finding them built.
 */
#include "ExecutedSQLInfo.h"

namespace Talvik {
namespace DSI {

using Support::talvik_wstring;

// Made in this order at load.
const ExecutedSQLInfo ExecutedSQLInfo::ALTER_DOMAIN(3, talvik_wstring(L"ALTER DOMAIN"));
const ExecutedSQLInfo ExecutedSQLInfo::ALTER_TABLE(4, talvik_wstring(L"ALTER TABLE"));
const ExecutedSQLInfo ExecutedSQLInfo::CREATE_ASSERTION(6, talvik_wstring(L"CREATE ASSERTION"));
const ExecutedSQLInfo ExecutedSQLInfo::CREATE_CHARACTER_SET(8, talvik_wstring(L"CREATE CHARACTER SET"));
const ExecutedSQLInfo ExecutedSQLInfo::CREATE_COLLATION(10, talvik_wstring(L"CREATE COLLATION"));
// The two index statements carry negative codes, -1 here and -2 for DROP INDEX, so a code has to
// be kept in a signed type, and a test such as code > 0 would miss them.
const ExecutedSQLInfo ExecutedSQLInfo::CREATE_INDEX(-1, talvik_wstring(L"CREATE INDEX"));
const ExecutedSQLInfo ExecutedSQLInfo::CREATE_TABLE(77, talvik_wstring(L"CREATE TABLE"));
const ExecutedSQLInfo ExecutedSQLInfo::CREATE_VIEW(84, talvik_wstring(L"CREATE VIEW"));
const ExecutedSQLInfo ExecutedSQLInfo::SELECT_CURSOR(85, talvik_wstring(L"SELECT CURSOR"));
const ExecutedSQLInfo ExecutedSQLInfo::DYNAMIC_DELETE_CURSOR(38, talvik_wstring(L"DYNAMIC DELETE CURSOR"));
const ExecutedSQLInfo ExecutedSQLInfo::DELETE_WHERE(19, talvik_wstring(L"DELETE WHERE"));
const ExecutedSQLInfo ExecutedSQLInfo::CREATE_DOMAIN(23, talvik_wstring(L"CREATE DOMAIN"));
const ExecutedSQLInfo ExecutedSQLInfo::DROP_ASSERTION(24, talvik_wstring(L"DROP ASSERTION"));
const ExecutedSQLInfo ExecutedSQLInfo::DROP_CHARACTER_SET(25, talvik_wstring(L"DROP CHARACTER SET"));
const ExecutedSQLInfo ExecutedSQLInfo::DROP_COLLATION(26, talvik_wstring(L"DROP COLLATION"));
const ExecutedSQLInfo ExecutedSQLInfo::DROP_DOMAIN(27, talvik_wstring(L"DROP DOMAIN"));
const ExecutedSQLInfo ExecutedSQLInfo::DROP_INDEX(-2, talvik_wstring(L"DROP INDEX"));
const ExecutedSQLInfo ExecutedSQLInfo::DROP_SCHEMA(31, talvik_wstring(L"DROP SCHEMA"));
const ExecutedSQLInfo ExecutedSQLInfo::DROP_TABLE(32, talvik_wstring(L"DROP TABLE"));
const ExecutedSQLInfo ExecutedSQLInfo::DROP_TRANSLATION(33, talvik_wstring(L"DROP TRANSLATION"));
const ExecutedSQLInfo ExecutedSQLInfo::DROP_VIEW(36, talvik_wstring(L"DROP VIEW"));
const ExecutedSQLInfo ExecutedSQLInfo::GRANT(48, talvik_wstring(L"GRANT"));
const ExecutedSQLInfo ExecutedSQLInfo::INSERT(50, talvik_wstring(L"INSERT"));
const ExecutedSQLInfo ExecutedSQLInfo::CALL(7, talvik_wstring(L"CALL"));
const ExecutedSQLInfo ExecutedSQLInfo::REVOKE(59, talvik_wstring(L"REVOKE"));
const ExecutedSQLInfo ExecutedSQLInfo::CREATE_SCHEMA(64, talvik_wstring(L"CREATE SCHEMA"));
const ExecutedSQLInfo ExecutedSQLInfo::CREATE_TRANSLATION(79, talvik_wstring(L"CREATE TRANSLATION"));
const ExecutedSQLInfo ExecutedSQLInfo::DYNAMIC_UPDATE_CURSOR(81, talvik_wstring(L"DYNAMIC UPDATE CURSOR"));
const ExecutedSQLInfo ExecutedSQLInfo::UPDATE_WHERE(82, talvik_wstring(L"UPDATE WHERE"));
// Shares code 82 with UPDATE WHERE, so the code alone can't tell the two apart; the text or the
// object's identity does.
const ExecutedSQLInfo ExecutedSQLInfo::UPSERT(82, talvik_wstring(L"UPSERT"));
// Built by the default constructor, so no code or text is given here.
const ExecutedSQLInfo ExecutedSQLInfo::UNKNOWN_STATEMENT;

}  // namespace DSI
}  // namespace Talvik
