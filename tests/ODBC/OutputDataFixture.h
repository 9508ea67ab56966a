// A connection of the test data store with its value model, a diagnostics
// manager and an in-memory result, for the output road's tests.
#pragma once

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "DSIConnPropertyKey.h"
#include "DriverFixture.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "MemoryResult.h"
#include "OutputDataMultipartConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "talvik_wstring.h"

namespace odbctest {

using Talvik::ODBC::OutputDataMultipartConverter;
using Talvik::ODBC::OutputDataMultipartStrategy;
using Talvik::Support::SqlCData;

// Text in one encoding converted whole by ICU.
inline std::string Recode(const std::string& in_text, const char* in_from, const char* in_to)
{
    std::string out(in_text.size() * 4 + 8, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_convert(in_to, in_from, &out[0], static_cast<int32_t>(out.size()),
                                   in_text.data(), static_cast<int32_t>(in_text.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The message key of an ODBC-layer exception, or "" when nothing was thrown.
template <typename F>
std::string KeyOf(F in_call)
{
    try {
        in_call();
    } catch (const Talvik::Support::ErrorException& e) {
        return e.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
    }
    return "";
}

// A text of 1- to 4-byte UTF-8 characters, in_repeat times a mixed run.
inline std::string MixedUtf8(size_t in_repeat)
{
    std::string run = "plain ascii; \xC3\xA9\xC3\xBC\xC3\x9F \xE2\x82\xAC\xE6\x97\xA5\xE6\x9C\xAC "
                      "\xF0\x9F\x98\x80\xF0\x9D\x84\x9E|";
    std::string out;
    for (size_t i = 0; i < in_repeat; ++i)
        out += run;
    return out;
}

// Drives a multipart converter as SQLGetData does: one value, piece by piece.
class Pieces {
public:
    Pieces(Talvik::DSI::IConnection& in_connection, DiagManager& in_diag, MemoryResult& in_result,
           uint16_t in_column, int16_t in_cType, bool in_bound)
        : m_converter(OutputDataMultipartConverter::MakeNewResultSetMultipartConverter(
              in_connection, &in_diag, in_column, &in_result, in_bound)),
          m_target(*in_connection.GetSqlCTypeMetadataFactory(), in_cType)
    {
        m_converter->InitializeStrategy(in_cType);
        Strategy().SetTarget(&m_target);
        m_converter->GetAdaptor().Reset();
        Strategy().ReInitialize();
    }
    OutputDataMultipartStrategy& Strategy() { return *m_converter->GetStrategy(); }

    // One piece into a buffer of in_length bytes; the buffer keeps what was written.
    bool Piece(std::vector<char>& io_buffer, size_t in_length, SQLLEN* io_lengthOrIndicator)
    {
        io_buffer.assign(in_length + 8, '\x7f');
        m_target.SetBuffer(io_buffer.data());
        m_target.GetMetadata()->SetOctetLength(static_cast<uint32_t>(in_length));
        return Strategy().Convert(io_lengthOrIndicator, io_lengthOrIndicator);
    }

private:
    Talvik::Support::AutoPtr<OutputDataMultipartConverter> m_converter;
    SqlCData m_target;
};

// The bytes before the first all-zero code unit of width in_width.
inline std::string BeforeTerminator(const std::vector<char>& in_buffer, size_t in_width)
{
    for (size_t i = 0; i + in_width <= in_buffer.size(); i += in_width)
        if (std::string(in_buffer.data() + i, in_width) == std::string(in_width, '\0'))
            return std::string(in_buffer.data(), i);
    ADD_FAILURE() << "no terminator";
    return std::string();
}

// Reads a whole value as SQLGetData does, with random buffer sizes (a few
// large, most below 48 bytes); the pieces joined, without terminators. Each
// piece but the last reports SQL_NO_TOTAL or the length left, the last its own.
inline std::string ReadInRandomPieces(Pieces& io_pieces, size_t in_width, std::mt19937& io_random)
{
    std::string joined;
    std::vector<char> buffer;
    bool more = true;
    for (int calls = 0; more && calls < 200000; ++calls) {
        const size_t size = io_random() % 8 == 0 ? 70000 : io_random() % 48;
        SQLLEN length = 0;
        more = io_pieces.Piece(buffer, size, &length);
        // Too small for the terminator: nothing was written.
        if (size < in_width)
            continue;
        const std::string piece = BeforeTerminator(buffer, in_width);
        if (!more) {
            EXPECT_EQ(static_cast<SQLLEN>(piece.size()), length);
        } else if (length != SQL_NO_TOTAL) {
            EXPECT_GT(length, static_cast<SQLLEN>(piece.size()));
        }
        joined += piece;
    }
    EXPECT_FALSE(more);
    EXPECT_FALSE(io_pieces.Strategy().HasMoreData());
    return joined;
}

// Equal texts, or where they part (long values are not printed whole).
inline ::testing::AssertionResult SameText(const std::string& in_expected, const std::string& in_got)
{
    if (in_expected == in_got)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < in_expected.size() && at < in_got.size() && in_expected[at] == in_got[at])
        ++at;
    return ::testing::AssertionFailure()
           << "sizes " << in_expected.size() << " and " << in_got.size() << ", first difference at "
           << at << ": expected \"" << in_expected.substr(at, 16) << "\", got \""
           << in_got.substr(at, 16) << "\"";
}

class OutputDataTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        Environment* environment = NewEnvironment();
        SetVersion(*environment);
        m_odbcConnection = NewConnection(*environment);
        ASSERT_NE(nullptr, m_odbcConnection);
        m_connection = m_odbcConnection->GetDSIConnection();
        ASSERT_NE(nullptr, m_connection);
        SetAppEncoding(Talvik::Support::ENC_UTF_8);
        m_savedDmEncoding = Talvik::Support::talvik_wstring::s_driverManagerEncoding;
        Talvik::Support::talvik_wstring::s_driverManagerEncoding = Talvik::Support::ENC_UTF_16LE;
        m_diag.reset(new DiagManager(m_odbcConnection->GetDiagManager().GetMessageSource()));
        m_result.reset(new MemoryResult(*m_connection));
    }
    void TearDown() override
    {
        Talvik::Support::talvik_wstring::s_driverManagerEncoding = m_savedDmEncoding;
        m_result.reset();
        m_diag.reset();
        DriverTest::TearDown();
    }

    void SetAppEncoding(Talvik::Support::EncodingType in_encoding)
    {
        m_connection->SetProperty(Talvik::DSI::DSI_CONN_APP_CHAR_ENCODING,
                                  Talvik::Support::AttributeData::MakeNewInt16AttributeData(
                                      static_cast<int16_t>(in_encoding)));
    }

    Connection* m_odbcConnection = nullptr;
    Talvik::DSI::IConnection* m_connection = nullptr;
    std::unique_ptr<DiagManager> m_diag;
    std::unique_ptr<MemoryResult> m_result;
    Talvik::Support::EncodingType m_savedDmEncoding = Talvik::Support::ENC_UTF_16LE;
};

}  // namespace odbctest
