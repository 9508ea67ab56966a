/*
 * Builds NUL-terminated text in a malloc'd block that grows by doubling. The append calls make
 * room through enlargePQExpBuffer; the printf-style calls loop, letting AppendVA format into the
 * free space or report how much more to ask for. A failed allocation, a formatting error or a size
 * beyond INT_MAX marks the buffer broken: its text is freed, it points at a shared empty string
 * and its capacity is 0. Appends then do nothing until resetPQExpBuffer allocates afresh, so a
 * caller can append many times and test for failure once.
 */
#include "PQExpBuffer.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The shared empty string of broken buffers.
const char g_oomBuffer[1] = "";
char* OomBuffer() { return const_cast<char*>(g_oomBuffer); }

const size_t kInitialSize = 256;

// Formats into the free space. Returns true when done (or broken), false when more
// room (in *needed) must be made first.
bool AppendVA(PQExpBuffer b, const char* fmt, va_list args, size_t* needed) {
  if (b->capacity > b->used + 16) {
    size_t avail = static_cast<size_t>(b->capacity - b->used);
    avail -= 1;
    errno = 0;
    // vsnprintf uses up the list it is given, so it gets a copy; the callers likewise start their
    // own list again for each attempt.
    va_list copy;
    va_copy(copy, args);
    int nprinted = vsnprintf(b->chars + b->used, avail, fmt, copy);
    va_end(copy);
    if (nprinted < 0 && errno != 0 && errno != ENOMEM) {
      markPQExpBufferBroken(b);
      return true;
    }
    // With 256 bytes allocated and none used, avail is 255. A result of up to 253 is accepted; 300
    // asks for 302 bytes, which makes enlargePQExpBuffer double the block to 512. A result too
    // close to the limit to trust asks for twice avail.
    if (nprinted >= 0 && static_cast<size_t>(nprinted) < avail - 1) {
      b->used += nprinted;
      return true;
    }
    if (nprinted >= 0 && static_cast<size_t>(nprinted) > avail) {
      if (static_cast<size_t>(nprinted) > INT_MAX - 2) {
        markPQExpBufferBroken(b);
        return true;
      }
      *needed = static_cast<size_t>(nprinted) + 2;
    } else if (avail >= static_cast<size_t>(INT_MAX) / 2) {
      *needed = INT_MAX;
    } else {
      *needed = avail * 2;
    }
  } else {
    *needed = 32;
  }
  // The buffer may not have changed: make sure the text stays terminated.
  b->chars[b->used] = '\0';
  return false;
}

}  // namespace

PQExpBuffer createPQExpBuffer() {
  PQExpBuffer b = static_cast<PQExpBuffer>(malloc(sizeof(PQExpBufferData)));
  if (b) initPQExpBuffer(b);
  return b;
}

void initPQExpBuffer(PQExpBuffer b) {
  b->chars = static_cast<char*>(malloc(kInitialSize));
  if (!b->chars) {
    b->chars = OomBuffer();
    b->capacity = 0;
    b->used = 0;
  } else {
    b->capacity = static_cast<int>(kInitialSize);
    b->used = 0;
    b->chars[0] = '\0';
  }
}

void destroyPQExpBuffer(PQExpBuffer b) {
  if (b) {
    termPQExpBuffer(b);
    free(b);
  }
}

void termPQExpBuffer(PQExpBuffer b) {
  if (b->chars != g_oomBuffer) free(b->chars);
  b->chars = OomBuffer();
  b->capacity = 0;
  b->used = 0;
}

void markPQExpBufferBroken(PQExpBuffer b) {
  if (b->chars != g_oomBuffer) free(b->chars);
  b->chars = OomBuffer();
  b->capacity = 0;
  b->used = 0;
}

// The one call that revives a broken buffer. printfPQExpBuffer tests for the broken state before
// it resets, so it leaves such a buffer as it is.
void resetPQExpBuffer(PQExpBuffer b) {
  if (b) {
    if (b->chars != g_oomBuffer) {
      b->used = 0;
      b->chars[0] = '\0';
    } else {
      initPQExpBuffer(b);
    }
  }
}

int enlargePQExpBuffer(PQExpBuffer b, size_t needed) {
  if (PQExpBufferBroken(b)) return 0;
  // Keeps used + needed + 1 within INT_MAX, since both sizes are stored as int. A refused request
  // also loses the text gathered so far.
  if (needed >= static_cast<size_t>(INT_MAX - b->used)) {
    markPQExpBufferBroken(b);
    return 0;
  }
  needed += static_cast<size_t>(b->used) + 1;
  if (needed <= static_cast<size_t>(b->capacity)) return 1;
  size_t newlen = b->capacity > 0 ? 2 * static_cast<size_t>(b->capacity) : 64;
  while (needed > newlen) newlen = 2 * newlen;
  if (newlen > static_cast<size_t>(INT_MAX)) newlen = INT_MAX;
  char* newdata = static_cast<char*>(realloc(b->chars, newlen));
  if (!newdata) {
    markPQExpBufferBroken(b);
    return 0;
  }
  b->chars = newdata;
  b->capacity = static_cast<int>(newlen);
  return 1;
}

void printfPQExpBuffer(PQExpBuffer b, const char* fmt, ...) {
  if (PQExpBufferBroken(b)) return;
  resetPQExpBuffer(b);
  for (;;) {
    size_t needed = 0;
    va_list args;
    va_start(args, fmt);
    bool done = AppendVA(b, fmt, args, &needed);
    va_end(args);
    if (done) break;
    if (!enlargePQExpBuffer(b, needed)) break;
  }
}

void appendPQExpBuffer(PQExpBuffer b, const char* fmt, ...) {
  if (PQExpBufferBroken(b)) return;
  for (;;) {
    size_t needed = 0;
    va_list args;
    va_start(args, fmt);
    bool done = AppendVA(b, fmt, args, &needed);
    va_end(args);
    if (done) break;
    if (!enlargePQExpBuffer(b, needed)) break;
  }
}

void appendPQExpBufferStr(PQExpBuffer b, const char* s) { appendBinaryPQExpBuffer(b, s, strlen(s)); }

void appendPQExpBufferChar(PQExpBuffer b, char c) {
  if (!enlargePQExpBuffer(b, 1)) return;
  b->chars[b->used] = c;
  b->used++;
  b->chars[b->used] = '\0';
}

void appendBinaryPQExpBuffer(PQExpBuffer b, const char* data, size_t n) {
  // The block may move here, so data must not point into this same buffer.
  if (!enlargePQExpBuffer(b, n)) return;
  memcpy(b->chars + b->used, data, n);
  b->used += static_cast<int>(n);
  b->chars[b->used] = '\0';
}
