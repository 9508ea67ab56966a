// The process trace at a given level written into a temporary file in place
// of standard error, for the life of the object (or until Text()).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "trace.h"

namespace plenth_test {

class TraceCapture {
public:
    explicit TraceCapture(int32_t in_level = 2)
        : m_file(std::tmpfile()), m_mode(talvik_trace_mode.load())
    {
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(fileno(m_file), 2);
        talvik_trace_mode.store(in_level);
    }
    ~TraceCapture()
    {
        Text();
        std::fclose(m_file);
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Stops the capture (the first time) and returns what was written.
    std::string Text()
    {
        if (m_saved >= 0) {
            talvik_trace_mode.store(m_mode);
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
            std::rewind(m_file);
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
                m_text.append(buffer, n);
        }
        return m_text;
    }

private:
    FILE* m_file;
    int32_t m_mode;
    int m_saved = -1;
    std::string m_text;
};

}  // namespace plenth_test
