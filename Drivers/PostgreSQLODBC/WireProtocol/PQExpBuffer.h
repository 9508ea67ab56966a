// Growable NUL-terminated text buffer used for messages and work strings.
#pragma once

#include <cstddef>

struct PQExpBufferData {
  char* chars;
  int used;      // bytes in use, not counting the NUL
  int capacity;  // bytes allocated; 0 marks a broken buffer
};
typedef PQExpBufferData* PQExpBuffer;

#define PQExpBufferBroken(b) ((b) == nullptr || (b)->capacity == 0)
#define PQExpBufferDataBroken(b) ((b).capacity == 0)

PQExpBuffer createPQExpBuffer();
void initPQExpBuffer(PQExpBuffer b);
void destroyPQExpBuffer(PQExpBuffer b);
void termPQExpBuffer(PQExpBuffer b);
void resetPQExpBuffer(PQExpBuffer b);
void markPQExpBufferBroken(PQExpBuffer b);
int enlargePQExpBuffer(PQExpBuffer b, size_t needed);
void printfPQExpBuffer(PQExpBuffer b, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendPQExpBuffer(PQExpBuffer b, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendPQExpBufferStr(PQExpBuffer b, const char* s);
void appendPQExpBufferChar(PQExpBuffer b, char c);
void appendBinaryPQExpBuffer(PQExpBuffer b, const char* data, size_t n);
