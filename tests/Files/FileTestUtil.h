// Helpers of the file tests: catching the shared code's exceptions as key,
// parameters, state and component; a logger that records its lines.
#pragma once

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "talvik_wstring.h"

namespace filetest {

struct Caught {
    bool thrown = false;
    std::string key;
    std::vector<std::string> params;
    Talvik::Support::DiagState state = Talvik::Support::DiagState(-1);
    int component = -1;
};

inline std::string Utf8(const Talvik::Support::talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

// The whole content of a file, empty when it cannot be read.
inline std::string ReadAll(const std::string& in_path)
{
    std::ifstream in(in_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline Talvik::Support::talvik_wstring W(const std::string& in_text)
{
    return Talvik::Support::talvik_wstring(in_text);
}

// Runs the call; when it throws an ErrorException, returns its key and parameters.
inline Caught CatchError(const std::function<void()>& in_call)
{
    Caught caught;
    try {
        in_call();
    } catch (const Talvik::Support::ErrorException& e) {
        caught.thrown = true;
        caught.key = Utf8(e.GetMessageKeyOrText());
        for (const auto& p : e.GetMessageParams())
            caught.params.push_back(Utf8(p));
        caught.state = e.GetStateKey();
        caught.component = e.GetComponentId();
    }
    return caught;
}

}  // namespace filetest

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "ILogger.h"

namespace filetest {

// Records every line it is given, as "<LEVEL> <function>: <text>".
class RecordingLogger : public Talvik::Support::ILogger {
public:
    explicit RecordingLogger(Talvik::Support::LogLevel in_level = Talvik::Support::LOG_TRACE)
        : m_level(in_level) {}

    std::string GetLocale() const override { return "en-US"; }
    Talvik::Support::LogLevel GetLogLevel() const override { return m_level; }
    void SetLocale(const std::string&) override {}
    void SetLogLevel(Talvik::Support::LogLevel in_level) override { m_level = in_level; }

    void LogDebug(const char* ns, const char* cls, const char* fn, const char* fmt, ...) override
    { va_list a; va_start(a, fmt); Add("DEBUG", ns, cls, fn, fmt, a); va_end(a); }
    void LogError(const char* ns, const char* cls, const char* fn,
                  const Talvik::Support::ErrorException& e) override
    { std::lock_guard<std::mutex> g(m_mutex); lines.push_back(std::string("ERROR ") + fn + ": " + Utf8(e.GetMessageKeyOrText())); (void)ns; (void)cls; }
    void LogError(const char* ns, const char* cls, const char* fn, const char* fmt, ...) override
    { va_list a; va_start(a, fmt); Add("ERROR", ns, cls, fn, fmt, a); va_end(a); }
    void LogFatal(const char* ns, const char* cls, const char* fn, const char* fmt, ...) override
    { va_list a; va_start(a, fmt); Add("FATAL", ns, cls, fn, fmt, a); va_end(a); }
    void LogFunctionEntrance(const char* ns, const char* cls, const char* fn) override
    { std::lock_guard<std::mutex> g(m_mutex); lines.push_back(std::string("ENTRANCE ") + fn); (void)ns; (void)cls; }
    void LogInfo(const char* ns, const char* cls, const char* fn, const char* fmt, ...) override
    { va_list a; va_start(a, fmt); Add("INFO", ns, cls, fn, fmt, a); va_end(a); }
    void LogTrace(const char* ns, const char* cls, const char* fn, const char* fmt, ...) override
    { va_list a; va_start(a, fmt); Add("TRACE", ns, cls, fn, fmt, a); va_end(a); }
    void LogWarning(const char* ns, const char* cls, const char* fn, const char* fmt, ...) override
    { va_list a; va_start(a, fmt); Add("WARNING", ns, cls, fn, fmt, a); va_end(a); }

    // Lines of a level ("ERROR", ...), in order.
    std::vector<std::string> Of(const std::string& in_level) const
    {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.compare(0, in_level.size() + 1, in_level + " ") == 0)
                out.push_back(l);
        return out;
    }

    std::vector<std::string> lines;

private:
    void Add(const char* in_level, const char* ns, const char* cls, const char* fn, const char* fmt,
             va_list in_args)
    {
        char text[4096];
        vsnprintf(text, sizeof(text), fmt, in_args);
        std::lock_guard<std::mutex> g(m_mutex);
        lines.push_back(std::string(in_level) + " " + ns + (*ns ? "::" : "") + cls +
                        (*cls ? "::" : "") + fn + ": " + text);
    }

    Talvik::Support::LogLevel m_level;
    std::mutex m_mutex;
};

}  // namespace filetest
