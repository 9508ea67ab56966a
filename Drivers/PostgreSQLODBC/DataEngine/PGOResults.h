// The result list of one query executor: the results gathered while executing
// and, on demand, the execution's later server results.
#pragma once

#include "DSIResults.h"

namespace Talvik {
namespace Support {
class IWarningListener;
}

namespace PostgreSQLODBC {

class PGOClient;

class PGOResults : public DSI::DSIResults {
public:
    explicit PGOResults(int in_executionNumber)
        : m_client(nullptr), m_executionNumber(in_executionNumber), m_finished(false)
    {
    }

    // Borrowed; set by the executor's first execution.
    void SetClient(PGOClient* in_client) { m_client = in_client; }

    // The next result: one already listed, else the server's next one (the
    // turn is given back when none is left or the new one only counts rows).
    bool Next() override;
    // Empties the list and drops what the server still has for the execution.
    void Clear();
    // The server has nothing more for the execution: Next stops at the end
    // of the list, without asking for the turn again.
    void SetExecutionFinished() { m_finished = true; }

private:
    PGOClient* m_client;
    int m_executionNumber;
    bool m_finished;
};

// The notice processor of the wire connection: every server notice becomes a
// 01000 warning of the listener (an IWarningListener) it was registered with.
struct AutoNotificationProcessor {
    static void PostLibPQWarning(void* in_listener, const char* in_message);
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
