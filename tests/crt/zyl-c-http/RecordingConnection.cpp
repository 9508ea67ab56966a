/*
 * Builds HTTP connections and streams by hand, filling the library's base structs and operation
 * tables so that dispatched calls land in functions that mostly just append a line to the
 * connection's journal. NewRecordingConnection picks one of two static tables by version;
 * MakeRequest and NewServerStream then create streams that point back to their connection, and the
 * stream functions reach the journal through that pointer. A connection must therefore outlive its
 * streams, whose destruction is journaled too.
 */
#include "RecordingConnection.h"

#include <stdint.h>

namespace http_test {
namespace {

// The casts rely on base being the first member of both structs. A handler is resolved through
// impl instead, which NewRecordingConnection sets to the whole connection.
RecordingConnection* Of(zyl_http_connection* c) { return reinterpret_cast<RecordingConnection*>(c); }
RecordingConnection* OfHandler(zyl_channel_handler* h) { return static_cast<RecordingConnection*>(h->impl); }
RecordingStream* OfStream(zyl_http_stream* s) { return reinterpret_cast<RecordingStream*>(s); }

int ProcessMessage(zyl_channel_handler*, zyl_channel_slot*, zyl_io_message*) { return 0; }
int IncrementWindow(zyl_channel_handler*, zyl_channel_slot*, size_t) { return 0; }
int Shutdown(zyl_channel_handler* h, zyl_channel_slot* slot, zyl_channel_direction dir, int err, bool immediate) {
  OfHandler(h)->journal.push_back(std::string(dir == ZYL_CHANNEL_DIR_READ ? "shutdown read " : "shutdown write ") +
                                  std::to_string(err));
  // Completes this direction within the same call, passing err and immediate on unchanged.
  return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, err, immediate);
}
size_t InitialWindow(zyl_channel_handler*) { return SIZE_MAX; }
size_t Overhead(zyl_channel_handler*) { return 0; }
void Destroy(zyl_channel_handler* h) {
  RecordingConnection* c = OfHandler(h);
  // The journal dies with the connection, so its end is told through a flag the caller owns,
  // written before the delete.
  if (c->destroyed != nullptr) *c->destroyed = true;
  delete c;
}

void StreamDestroy(zyl_http_stream* s) {
  OfStream(s)->connection->journal.push_back("stream destroy");
  delete OfStream(s);
}
void StreamUpdateWindow(zyl_http_stream* s, size_t n) {
  OfStream(s)->connection->journal.push_back("update_window " + std::to_string(n));
}
int StreamActivate(zyl_http_stream* s) {
  OfStream(s)->connection->journal.push_back("activate");
  return 0;
}
int WriteChunk(zyl_http_stream* s, const zyl_http1_chunk_options*) {
  OfStream(s)->connection->journal.push_back("write_chunk");
  return 0;
}
int Reset(zyl_http_stream* s, uint32_t code) {
  OfStream(s)->connection->journal.push_back("reset " + std::to_string(code));
  return 0;
}
// Received and sent codes differ, 7 here and 8 in SentCode, so a mix-up of the two slots shows in
// the value.
int ReceivedCode(zyl_http_stream*, uint32_t* code) {
  *code = 7;
  return 0;
}
int SentCode(zyl_http_stream*, uint32_t* code) {
  *code = 8;
  return 0;
}

// Slots that belong to the other protocol version stay null: no reset or error codes here, no
// chunk writing in s_h2_stream.
const zyl_http_stream_vtable s_h1_stream = {StreamDestroy, StreamUpdateWindow, StreamActivate, WriteChunk,
                                            nullptr,       nullptr,            nullptr};
const zyl_http_stream_vtable s_h2_stream = {StreamDestroy, StreamUpdateWindow, StreamActivate, nullptr,
                                            Reset,         ReceivedCode,       SentCode};

zyl_http_stream* MakeRequest(zyl_http_connection* connection, const zyl_http_make_request_options* options) {
  RecordingConnection* c = Of(connection);
  c->journal.push_back("make_request");
  // The call is journaled before this check, so a refused request still leaves "make_request"
  // behind, but no stream is allocated.
  if (c->fail_make_request) {
    zyl_raise_error(ZYL_ERROR_HTTP_CONNECTION_CLOSED);
    return nullptr;
  }
  auto* s = new RecordingStream{};
  s->connection = c;
  s->base.vtable = connection->http_version == ZYL_HTTP_VERSION_2 ? &s_h2_stream : &s_h1_stream;
  s->base.alloc = connection->alloc;
  s->base.owning_connection = connection;
  s->base.user_data = options->user_data;
  s->base.on_complete = options->on_complete;
  zyl_atomic_init_int(&s->base.refcount, 1);
  // Points into the stream itself, so a stream must not be copied or moved.
  s->base.client_data = &s->base.client_or_server_data.client;
  s->base.client_data->response_status = -1;
  return &s->base;
}

zyl_http_stream* NewServerStream(const zyl_http_request_handler_options* options) {
  RecordingConnection* c = Of(options->server_connection);
  c->journal.push_back("new_server_stream");
  auto* s = new RecordingStream{};
  s->connection = c;
  s->base.vtable = &s_h1_stream;
  s->base.owning_connection = zyl_http_connection_acquire(options->server_connection);
  zyl_atomic_init_int(&s->base.refcount, 1);
  s->base.server_data = &s->base.client_or_server_data.server;
  return &s->base;
}

int SendResponse(zyl_http_stream* s, zyl_http_message*) {
  OfStream(s)->connection->journal.push_back("send_response");
  return 0;
}

// Entries not named here stay null from the empty initialiser; the HTTP/2 table thus has no server
// stream or response entry.
zyl_http_connection_vtable MakeTable(bool h2) {
  zyl_http_connection_vtable t = {};
  t.channel_handler_vtable = {ProcessMessage, ProcessMessage, IncrementWindow, Shutdown, InitialWindow,
                              Overhead,       Destroy,        nullptr,         nullptr};
  t.make_request = MakeRequest;
  if (!h2) {
    t.new_server_request_handler_stream = NewServerStream;
    t.stream_send_response = SendResponse;
  }
  return t;
}

const zyl_http_connection_vtable s_h1_table = MakeTable(false);
const zyl_http_connection_vtable s_h2_table = MakeTable(true);

}  // namespace

RecordingConnection* NewRecordingConnection(zyl_http_version version, bool server) {
  auto* c = new RecordingConnection{};
  c->base.vtable = version == ZYL_HTTP_VERSION_2 ? &s_h2_table : &s_h1_table;
  // The handler's field wants a non-const pointer, but the table is a shared constant and must not
  // be written through it.
  c->base.channel_handler.vtable = const_cast<zyl_channel_handler_vtable*>(&c->base.vtable->channel_handler_vtable);
  c->base.channel_handler.alloc = zyl_default_allocator();
  c->base.channel_handler.impl = c;
  c->base.alloc = zyl_default_allocator();
  c->base.http_version = version;
  zyl_atomic_init_int(&c->base.refcount, 1);
  // As in HTTP/2, clients number their streams 1, 3, 5 and servers 2, 4, 6.
  c->base.next_stream_id = server ? 2 : 1;
  if (server) {
    c->base.server_data = &c->base.client_or_server_data.server;
  } else {
    c->base.client_data = &c->base;
  }
  return c;
}

}  // namespace http_test
