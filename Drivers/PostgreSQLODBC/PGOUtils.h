// PGOUtils: helpers that the connect flow, the server client and federated
// login share: list settings, flag text, TLS versions, IP addresses, the
// sensitive connection keys and the raising of server failures.
#pragma once

#include <string>
#include <vector>

#include "DSMinTLSVersion.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOError;

class PGOUtils {
public:
    // The pieces between delimiters, trimmed, as UTF-8; an empty or NULL text
    // gives one empty piece. A backslash escapes the next delimiter.
    static std::vector<std::string> TokenizeSetting(const Support::talvik_wstring& in_setting,
                                                    const Support::talvik_wstring& in_delimiter);
    // True for "true" or "1" (trimmed, any case), false for anything else.
    static bool ConvertWStringToBool(const Support::talvik_wstring& in_value);
    static bool ConvertStringToBool(const std::string& in_value);
    // 0 for TLS 1.0, 1 for 1.1, 2 for 1.2, 3 when the text names none.
    static DriverSupport::DSMinTLSVersion ParseTLSVersion(const Support::talvik_wstring& in_value);
    // A numeric IPv4 or an IPv6 address (not a host name, no port).
    static bool IsIpAddress(const std::string& in_host);
    // The server version number (PQserverVersion) as SQL_DBMS_VER's
    // "##.##.####": major, minor and release; from version 10 on the number
    // holds only major and minor ("15.18.0000" for 150018).
    static std::string FormatDbmsVersion(int in_serverVersion);
    // The name double-quoted, its inner quotes doubled.
    static std::string QuotedName(const std::string& in_name);
    // Appends the keys whose values logs must mask; keeps what is there.
    static void MarkSensitiveConnKeys(std::vector<std::string>& io_keys);

    // Raises the error as the driver reports every server failure: its
    // effective SQLSTATE, component 101, the key and its detailed message as
    // the one parameter.
    [[noreturn]] static void ThrowPGOError(const PGOError& in_error, const char* in_messageKey);
    // The server's cancel of a command the driver asked to cancel for the
    // application's SQLCancel: HY008 "PGOQueryCanceled" with the server's
    // detailed message as the parameter.
    [[noreturn]] static void ThrowCanceledCall(const PGOError& in_error);
    // A connection failure from a bare message: 08S01, "PGOConnectionError".
    [[noreturn]] static void ThrowConnectionExceptionWithInfo(
        const Support::talvik_wstring& in_message);

    // HYC00 "PGONotAvailable" naming a part this build of the driver lacks.
    [[noreturn]] static void ThrowNotAvailable(const char* in_part);

    PGOUtils() = delete;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
