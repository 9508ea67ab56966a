// Helpers shared by the TLS test programs that run the handshake code (the
// certificate reader of QtlTlsTestSupport.h lives in QtlHandshakeRecorder.cpp).
#pragma once
