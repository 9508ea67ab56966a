// The stepping client's exchange: a record made by the host process (one per
// thread) sends "<prefix><step name>\0" and waits for one answer byte.
#pragma once

// Layout shared with the host: the connected socket (-1 once the connection
// failed), then the NUL-terminated prefix "@<name>:" directly behind it.
struct step_client {
    int sock;
    char prefix[1];
};

// Sends the text with its NUL and waits for the answer; any failure or an
// answer other than 0 closes the socket and switches the record off.
// Nothing happens for a null record or a socket of -1.
void step_send(step_client* io_client, const char* in_text);

// Sends the prefix followed by the step name through step_send.
void step_at(step_client* io_client, const char* in_stepName);
