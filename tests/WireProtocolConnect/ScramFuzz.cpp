// libFuzzer target: the SCRAM client on a hostile server's server-first and
// server-final messages. The input's first byte picks the step: even bytes
// feed the rest as a server-first message; odd bytes answer a fixed, valid
// server-first message (one round) and feed the rest as the server-final one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "WireInternal.h"
#include "WireScram.h"

namespace {

void Step(void* state, const std::string& in, bool* done)
{
    char* out = nullptr;
    int len = 0;
    bool ok = false;
    pg_scram_exchange(state, in.c_str(), static_cast<int>(in.size()), &out, &len, done, &ok);
    free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    pg_conn* conn = pqMakeEmptyConn();
    if (!conn)
        return 0;
    void* state = pg_scram_init(conn, "pw", SCRAM_SHA_256_NAME);
    if (state) {
        char* out = nullptr;
        int len = 0;
        bool done = false;
        bool ok = false;
        pg_scram_exchange(state, nullptr, -1, &out, &len, &done, &ok);
        const std::string first = out ? std::string(out, size_t(len)) : std::string();
        free(out);
        const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
        if (!done && first.size() > 8) {
            if ((data[0] & 1) == 0) {
                Step(state, rest, &done);
            } else {
                // The client's nonce, the server's part, a salt and one round.
                Step(state, "r=" + first.substr(8) + "srv,s=c2FsdA==,i=1", &done);
                if (!done)
                    Step(state, rest, &done);
            }
        }
        pg_scram_free(state);
    }
    pqFreeConn(conn);
    return 0;
}
