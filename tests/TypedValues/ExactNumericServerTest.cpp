// Numeric text made by the PostgreSQL peer parses and prints back byte for
// byte; its order matches the server's; 'NaN' and values beyond 134
// significant digits give the errors the conversions rely on.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SupportException.h"
#include "TestEnv.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "WireTestUtil.h"

using namespace Talvik::Support;

namespace {

using plenth_test::ConnPtr;
using plenth_test::ResultPtr;

// Each test gets its own connection to the shared server. A fatal failure in SetUp keeps the test
// body from running, so the tests may use m_conn without checking it.
class ExactNumericServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        plenth_test::PgServer& server = plenth_test::SharedPgServer();
        ASSERT_TRUE(server.Running()) << server.Error();
        // PQconnectdb normally returns an object even when connecting fails, so success has to be
        // read from the status, and the reason from that same object.
        m_conn.reset(PQconnectdb(server.ConnInfo("trust_user", "sslmode=disable").c_str()));
        ASSERT_EQ(PQstatus(m_conn.get()), CONN_OK) << PQerrorMessage(m_conn.get());
    }

    // The first column of every row.
    std::vector<std::string> Column(const std::string& in_sql)
    {
        ResultPtr result(PQexec(m_conn.get(), in_sql.c_str()));
        std::vector<std::string> cells;
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // failed query there are no rows, the result is empty, and the callers' size checks stop
        // the test.
        EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(result.get());
        // The cell is built from its reported length, so the comparison covers exactly the bytes
        // the server sent.
        for (int row = 0; row < PQntuples(result.get()); ++row)
            cells.emplace_back(PQgetvalue(result.get(), row, 0), PQgetlength(result.get(), row, 0));
        return cells;
    }

    ConnPtr m_conn;
};

// Literals with 1 to 134 significant digits, the point anywhere (also far
// outside the digits), either sign, and exponent forms.
std::vector<std::string> Literals()
{
    std::vector<std::string> literals = {"1.50", "1000", "0.05", "-0.000", "0", "-0", "1000.0",
                                         "0.000001", "-123.4500", "1e130", "1e-130", "+7",
                                         "007.100", std::string(134, '9'),
                                         "-0." + std::string(134, '9'),
                                         "9." + std::string(133, '9')};
    // The fixed seed gives both tests that call this function the same list.
    std::mt19937_64 random(15);
    for (int i = 0; i < 3000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 134);
        std::string text(digits, '0');
        for (char& c : text)
            c = static_cast<char>('0' + random() % 10);
        // A leading zero would not be significant, so the first digit is drawn from 1 to 9.
        text[0] = static_cast<char>('1' + random() % 9);
        // Ranges from -20 to digits + 20. For "123", a point of -2 gives "0.00123", 1 gives
        // "1.23", and 5 gives "12300", half the time with ".0" after it.
        const int point = static_cast<int>(random() % (digits + 41)) - 20;
        if (point <= 0)
            text = "0." + std::string(-point, '0') + text;
        else if (point < digits)
            text.insert(point, ".");
        else
            text += std::string(point - digits, '0') + (random() % 2 ? ".0" : "");
        // Within 134 significant digits also after an exponent part of -5.
        const size_t firstSignificant = text.find_first_not_of("0.");
        // Starts at the first digit that is not zero, so "0.00123" counts three digits, while
        // zeros at the end do count.
        const std::string significant = text.substr(firstSignificant);
        // The point itself is not a digit and is taken off. An exponent of 5 can append at most
        // five zeros to 128 digits, which makes 133 and stays within 134.
        if (significant.size() - (significant.find('.') != std::string::npos ? 1 : 0) > 128)
            continue;
        // One literal in four gets an exponent from -5 to 5.
        if (random() % 4 == 0)
            text = text + "e" + std::to_string(static_cast<int>(random() % 11) - 5);
        if (random() % 2)
            text = "-" + text;
        literals.push_back(text);
    }
    return literals;
}

// Builds one array, such as array['1.50','1000']::numeric[], so that a single query carries all
// literals. They are quoted without escaping, which holds only while they consist of digits,
// signs, points and exponents.
std::string ArrayOf(const std::vector<std::string>& in_literals)
{
    std::string sql = "array[";
    for (size_t i = 0; i < in_literals.size(); ++i)
        sql += (i ? ",'" : "'") + in_literals[i] + "'";
    return sql + "]::numeric[]";
}

TEST_F(ExactNumericServer, ServerTextRoundTripsByteForByte)
{
    const std::vector<std::string> literals = Literals();
    // The reference is the server's own text, not the literal: "+7" comes back as "7" and
    // "007.100" as "7.100".
    std::vector<std::string> texts = Column("select x::text from unnest(" + ArrayOf(literals) + ") x");
    ASSERT_EQ(texts.size(), literals.size());
    // Values the server computes, with the widths of its own arithmetic.
    for (const std::string& computed :
         Column("select x::text from (values (1/3::numeric), (sqrt(2::numeric)), "
                "((2::numeric ^ 400)::numeric(130,0)), (factorial(80)::numeric), (exp(100::numeric)), "
                "(-1/7::numeric(200,100)), (0.1::numeric * 0.2), (123.456::numeric(10,6)), "
                "(ln(10::numeric)), (10::numeric ^ -130)) v(x)"))
        texts.push_back(computed);
    for (const std::string& text : texts) {
        TDWExactNumericType value;
        ASSERT_NO_THROW(value.Set(text.data(), static_cast<unsigned int>(text.size()), true))
            << text;
        ASSERT_TRUE(value.IsValid()) << text;
        // Trailing zeros have to survive: "1.50" must not come back as "1.5", although the two are
        // equal as numbers.
        ASSERT_EQ(value.ToString(true), text);
        // With false, bad input marks the value invalid instead of throwing, so IsValid has to be
        // asked; for good input both ways must give equal values.
        TDWExactNumericType quiet(text, false);
        ASSERT_TRUE(quiet.IsValid()) << text;
        ASSERT_TRUE(quiet == value);
    }
}

TEST_F(ExactNumericServer, OrderMatchesTheServer)
{
    const std::vector<std::string> literals = Literals();
    // The qualified name in "order by u.x" matters. A plain x would mean the output column, which
    // is text, and the rows would come back in text order instead of numeric order.
    const std::vector<std::string> texts =
        Column("select u.x::text from unnest(" + ArrayOf(literals) + ") u(x) order by u.x");
    ASSERT_EQ(texts.size(), literals.size());
    std::vector<unsigned char> previousKey;
    for (size_t i = 0; i < texts.size(); ++i) {
        const TDWExactNumericType value(texts[i], true);
        unsigned char key[140];
        const unsigned int length = value.GetSortKey(key, sizeof key);
        const std::vector<unsigned char> current(key, key + length);
        if (i > 0) {
            const TDWExactNumericType previous(texts[i - 1], true);
            // Less or equal, because the list holds equal values such as "1000" and "1000.0", or
            // "0" and "-0.000", whose order among themselves is open.
            ASSERT_LE(previous.Compare(value), 0) << texts[i - 1] << " then " << texts[i];
            // Vectors of unsigned char compare byte by byte, and a key that is a prefix of another
            // sorts first. The sort keys must therefore give the numeric order as plain bytes,
            // negative values included.
            ASSERT_LE(previousKey, current) << texts[i - 1] << " then " << texts[i];
        }
        previousKey = current;
    }
}

TEST_F(ExactNumericServer, NaNAndTooManyDigitsFail)
{
    // The last two have too many digits: 10^140 + 1 has 141, and the fraction has 140 threes.
    const std::vector<std::string> texts =
        Column("select x from (values ('NaN'::numeric::text), ('Infinity'::numeric::text), "
               "((10::numeric ^ 140 + 1)::text), (('0.' || repeat('3', 140))::numeric::text)) v(x)");
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "NaN");
    // One entry for each row of the query above, in the same order; a row added there needs its
    // entry here.
    struct Expect {
        const char* key;
        bool markedInvalid;
    } expects[] = {{"TDWNumericStringError", false},
                   {"TDWNumericStringError", false},
                   {"TDWNumericOutOfRangeError", true},
                   {"TDWNumericOutOfRangeError", true}};
    for (size_t i = 0; i < texts.size(); ++i) {
        // A new value each time, so the validity checked below comes from this Set alone and not
        // from the text before it.
        TDWExactNumericType value;
        tdw_test::ExpectThrows<SupportException>([&] { value.Set(texts[i], true); },
                                                 expects[i].key,
                                                 std::vector<std::string>{texts[i], "ToString"});
        // A marked value is a numeric value out of range, an unmarked one an
        // invalid character value.
        EXPECT_EQ(value.IsValid(), !expects[i].markedInvalid) << texts[i];
        // The quiet constructor marks all four invalid, also the first two, where the throwing Set
        // leaves the value valid. Code that uses the quiet form thus cannot tell bad text from too
        // many digits by IsValid alone.
        EXPECT_FALSE(TDWExactNumericType(texts[i], false).IsValid()) << texts[i];
    }
}

}  // namespace
