// Client side of SCRAM-SHA-256 and SCRAM-SHA-256-PLUS, and the SCRAM verifier.
#pragma once

#include <cstddef>
#include <cstdint>

struct pg_conn;

#define SCRAM_SHA_256_NAME "SCRAM-SHA-256"
#define SCRAM_SHA_256_PLUS_NAME "SCRAM-SHA-256-PLUS"
enum { SCRAM_KEY_LEN = 32, SCRAM_RAW_NONCE_LEN = 18, SCRAM_DEFAULT_SALT_LEN = 16,
       SCRAM_DEFAULT_ITERATIONS = 4096 };

// A new exchange for the password and mechanism, or null when out of memory.
void* pg_scram_init(pg_conn* conn, const char* password, const char* sasl_mechanism);
// One round. *output is a new text (free()) or null; errors go to conn->errorMessage.
void pg_scram_exchange(void* state, const char* input, int inputlen, char** output, int* outputlen,
                       bool* done, bool* success);
void pg_scram_free(void* state);

// "SCRAM-SHA-256$<iter>:<salt>$<StoredKey>:<ServerKey>", or null (free()).
char* pg_scram_build_verifier(const char* password);
char* pg_scram_build_verifier_with(const char* password, const uint8_t* salt, int saltlen, int iterations);

// Hi(), ClientKey, ServerKey and StoredKey of RFC 5802 (HMAC-SHA-256).
// With a deadline (pqNowMs() milliseconds, 0: none) the rounds stop once it has
// passed: false with *timedOut set.
bool pg_scram_salted_password(const char* password, const uint8_t* salt, int saltlen, int iterations,
                              uint8_t out[SCRAM_KEY_LEN], long long deadlineMs = 0,
                              bool* timedOut = nullptr);
// Whether the exchange ended with a verified server signature.
bool pg_scram_verified(const void* state);
bool pg_scram_client_key(const uint8_t salted[SCRAM_KEY_LEN], uint8_t out[SCRAM_KEY_LEN]);
bool pg_scram_server_key(const uint8_t salted[SCRAM_KEY_LEN], uint8_t out[SCRAM_KEY_LEN]);
bool pg_scram_H(const uint8_t* in, int len, uint8_t out[SCRAM_KEY_LEN]);
