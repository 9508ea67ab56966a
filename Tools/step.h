// The test-stepping client: a thread that reaches a named step sends
// "@<name>:<step>\0" to a step server over TCP and waits for its one-byte
// answer (0 goes on; anything else switches the client off).
#pragma once

// Layout shared with the host process, which makes the records the driver
// finds in its threads' slots: the connected socket (-1 once the connection
// failed), then the NUL-terminated prefix "@<name>:" directly behind it.
struct step_client {
    int sock;
    char prefix[1];
};

// Default port of the step server.
enum { STEP_DEFAULT_PORT = 5305 };

// Connects to the server that "STEP" (name:host:port, fields optional from the
// right) names. The client's name is in_name when given, else the first
// field. Null when stepping is off, the name is empty or the connect fails.
step_client* step_create(const char* in_name);

// Closes the socket (unless -1) and frees the record; null does nothing.
void step_destroy(step_client* io_client);

// Sends the text with its NUL and waits for the answer; any failure or an
// answer other than 0 closes the socket and switches the record off.
// Nothing happens for a null record or a socket of -1.
void step_send(step_client* io_client, const char* in_text);

// Sends the prefix followed by the step name through step_send.
void step_at(step_client* io_client, const char* in_stepName);
