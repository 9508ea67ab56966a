// The TLS library's error table: one list per error type, each entry the
// enumerator (also its printed name) and its English text. The position of an
// entry in its list is its index within the type.
// Included by qtl_errors.h (enumerators) and qtl_errors.cpp (names, texts).

#define QTL_ERRORS_OK(X) X(QTL_ERR_OK, "no error")

// The list becomes block 1 of kBlocks in qtl_errors.cpp, and its one entry has index 0. The text
// sends the reader to the system errno, so whatever runs between the failing call and the report
// has to leave errno alone; qtl_calculate_stacktrace saves and restores it around its own work.
// Some input and output failures sit in the internal list instead, such as QTL_ERR_READ,
// QTL_ERR_WRITE and QTL_ERR_POLLING_FROM_SOCKET, so a test for this type does not catch them. A
// list must keep at least one entry, because an array is built from it and standard C++ has no
// arrays of length zero.
#define QTL_ERRORS_IO(X) X(QTL_ERR_IO, "underlying I/O operation failed, check system errno")

// As block 2 this has a type to itself, so qtl_error_get_type alone can tell a closed connection
// from other failures. QTL_ERR_SHUTDOWN_CLOSED, a peer that closed before its close_notify, is in
// the protocol list and therefore reports a different type. A second entry added here would take
// index 1 and keep the type. A whole new list needs more: a type number, a block at the matching
// position of kBlocks, and, if it goes after the usage list, a higher upper bound in Lookup, which
// now refuses types above QTL_ERR_T_USAGE.
#define QTL_ERRORS_CLOSED(X) X(QTL_ERR_CLOSED, "connection is closed")

// Block 3 groups the conditions where the operation is waiting on something: the I/O at index 0,
// an async callback at index 1, early data at index 2. A caller that tests the type handles the
// three together, so an entry placed here is seen by such callers as blocked rather than failed.
// Related errors with other meanings stay elsewhere: QTL_ERR_ASYNC_MORE_THAN_ONE is internal,
// QTL_ERR_ASYNC_NOT_PERFORMED is usage, and QTL_ERR_MAX_EARLY_DATA_SIZE is protocol. The backslash
// must be the last character of each line but the final one, and a double-slash comment inside the
// list would swallow the entries after it.
#define QTL_ERRORS_BLOCKED(X)                                                    \
  X(QTL_ERR_IO_BLOCKED, "underlying I/O operation would block")                  \
  X(QTL_ERR_ASYNC_BLOCKED, "blocked on external async function invocation")      \
  X(QTL_ERR_EARLY_DATA_BLOCKED, "Blocked on early data")

// Block 4 says that an alert was received, but neither the code nor its text tells which one. Two
// similar names belong to other types: QTL_ERR_ALERT_PRESENT, for an alert already pending, is
// internal, and QTL_ERR_NO_ALERT, for there being none, is usage. The list also shows how the
// bounds work: its count is 1, so a code of type 4 with index 0 finds this entry, while type 4
// with index 1 fails the count check in Lookup, and qtl_strerror answers with "Internal qtl error"
// instead of reading beyond the array.
#define QTL_ERRORS_ALERT(X) X(QTL_ERR_ALERT, "TLS alert received")

// Block 5 covers failures of the TLS exchange and of the cryptography under it. Indices count from
// 0 in the order written: QTL_ERR_ENCRYPT is 0, QTL_ERR_BAD_MESSAGE is 2 and QTL_ERR_KEY_INIT is
// 3. An entry inserted before QTL_ERR_KEY_INIT would make it 4 and shift those after it, so
// numbers that were logged or compiled into other binaries would then name a different error;
// appending at the end moves none. Entries have no commas between them, because the macro passed
// as X supplies its own separator. Commas inside a quoted text, as in
// QTL_ERR_UNSUPPORTED_EXTENSION, do not split the macro's arguments.
#define QTL_ERRORS_PROTO(X)                                                                   \
  X(QTL_ERR_ENCRYPT, "error encrypting data")                                                 \
  X(QTL_ERR_DECRYPT, "error decrypting data")                                                 \
  X(QTL_ERR_BAD_MESSAGE, "Bad message encountered")                                           \
  X(QTL_ERR_KEY_INIT, "error initializing encryption key")                                    \
  X(QTL_ERR_KEY_DESTROY, "error destroying encryption key")                                   \
  X(QTL_ERR_DH_SERIALIZING, "error serializing Diffie-Hellman parameters")                    \
  X(QTL_ERR_DH_SHARED_SECRET, "error computing Diffie-Hellman shared secret")                 \
  X(QTL_ERR_DH_WRITING_PUBLIC_KEY, "error writing Diffie-Hellman public key")                 \
  X(QTL_ERR_DH_FAILED_SIGNING, "Failed to sign Diffie-Hellman parameters")                    \
  X(QTL_ERR_DH_COPYING_PARAMETERS, "error copying Diffie-Hellman parameters")                 \
  X(QTL_ERR_DH_GENERATING_PARAMETERS, "error generating Diffie-Hellman parameters")           \
  X(QTL_ERR_CIPHER_NOT_SUPPORTED, "Cipher is not supported")                                  \
  X(QTL_ERR_NO_APPLICATION_PROTOCOL, "No supported application protocol to negotiate")        \
  X(QTL_ERR_FALLBACK_DETECTED, "TLS fallback detected")                                       \
  X(QTL_ERR_HASH_DIGEST_FAILED, "failed to create hash digest")                               \
  X(QTL_ERR_HASH_INIT_FAILED, "error initializing hash")                                      \
  X(QTL_ERR_HASH_UPDATE_FAILED, "error updating hash")                                        \
  X(QTL_ERR_HASH_COPY_FAILED, "error copying hash")                                           \
  X(QTL_ERR_HASH_WIPE_FAILED, "error wiping hash")                                            \
  X(QTL_ERR_HASH_NOT_READY, "hash not in a valid state for the attempted operation")          \
  X(QTL_ERR_ALLOW_MD5_FOR_FIPS_FAILED, "error allowing MD5 to be used when in FIPS mode")     \
  X(QTL_ERR_DECODE_CERTIFICATE, "error decoding certificate")                                 \
  X(QTL_ERR_DECODE_PRIVATE_KEY, "error decoding private key")                                 \
  X(QTL_ERR_INVALID_HELLO_RETRY, "Invalid hello retry request")                               \
  X(QTL_ERR_INVALID_SIGNATURE_ALGORITHM, "Invalid signature algorithm")                       \
  X(QTL_ERR_INVALID_SIGNATURE_SCHEME, "Invalid signature scheme")                             \
  X(QTL_ERR_CBC_VERIFY, "Failed CBC verification")                                            \
  X(QTL_ERR_DH_COPYING_PUBLIC_KEY, "error copying Diffie-Hellman public key")                 \
  X(QTL_ERR_SIGN, "error signing data")                                                       \
  X(QTL_ERR_VERIFY_SIGNATURE, "error verifying signature")                                    \
  X(QTL_ERR_ECDHE_GEN_KEY, "Failed to generate an ECDHE key")                                 \
  X(QTL_ERR_ECDHE_SHARED_SECRET, "Error computing ECDHE shared secret")                       \
  X(QTL_ERR_ECDHE_UNSUPPORTED_CURVE, "Unsupported EC curve was presented during an ECDHE handshake") \
  X(QTL_ERR_ECDSA_UNSUPPORTED_CURVE, "Unsupported EC curve was presented during an ECDSA SignatureScheme handshake") \
  X(QTL_ERR_ECDHE_SERIALIZING, "Error serializing ECDHE public")                              \
  X(QTL_ERR_KEM_UNSUPPORTED_PARAMS, "Unsupported post-quantum KEM parameters")                \
  X(QTL_ERR_SHUTDOWN_RECORD_TYPE, "Non alert record received during qtl_shutdown()")          \
  X(QTL_ERR_SHUTDOWN_CLOSED, "Peer closed before sending their close_notify")                 \
  X(QTL_ERR_NON_EMPTY_RENEGOTIATION_INFO, "renegotiation_info should be empty")               \
  X(QTL_ERR_RECORD_LIMIT, "TLS record limit reached")                                         \
  X(QTL_ERR_CERT_UNTRUSTED, "Certificate is untrusted")                                       \
  X(QTL_ERR_CERT_TYPE_UNSUPPORTED, "Certificate Type is unsupported")                         \
  X(QTL_ERR_INVALID_MAX_FRAG_LEN, "invalid Maximum Fragmentation Length encountered")         \
  X(QTL_ERR_MAX_FRAG_LEN_MISMATCH, "Negotiated Maximum Fragmentation Length from server does not match the requested length by client") \
  X(QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED, "TLS protocol version is not supported by configuration") \
  X(QTL_ERR_BAD_KEY_SHARE, "Bad key share received")                                          \
  X(QTL_ERR_CANCELLED, "handshake was cancelled")                                             \
  X(QTL_ERR_PROTOCOL_DOWNGRADE_DETECTED, "Protocol downgrade detected by client")             \
  X(QTL_ERR_MAX_INNER_PLAINTEXT_SIZE, "Inner plaintext size exceeds limit")                   \
  X(QTL_ERR_RECORD_STUFFER_SIZE, "Record stuffer out of space")                               \
  X(QTL_ERR_FRAGMENT_LENGTH_TOO_LARGE, "Fragment length is too large")                        \
  X(QTL_ERR_FRAGMENT_LENGTH_TOO_SMALL, "Fragment length is too small")                        \
  X(QTL_ERR_RECORD_STUFFER_NEEDS_DRAINING, "Record stuffer needs to be drained first")        \
  X(QTL_ERR_MISSING_EXTENSION, "Mandatory extension not received")                            \
  X(QTL_ERR_UNSUPPORTED_EXTENSION, "Illegal use of a known, supported extension")             \
  X(QTL_ERR_DUPLICATE_EXTENSION, "Extension appears more than once")                          \
  X(QTL_ERR_MAX_EARLY_DATA_SIZE, "Maximum early data bytes exceeded")                         \
  X(QTL_ERR_EARLY_DATA_TRIAL_DECRYPT, "Unable to decrypt rejected early data")

// Block 6 holds failed system calls, memory and state errors, and checks inside the library. The
// blob and stack trace code draws on it: qtl_blob_init refuses a null pointer with a nonzero size
// as QTL_ERR_SAFETY, qtl_blob_slice refuses a range past the end as QTL_ERR_SIZE_MISMATCH, and
// qtl_get_stacktrace raises QTL_ERR_NULL, which has index 9. The list may grow only to 2 to the
// power QTL_ERR_NUM_VALUE_BITS entries, since a larger index would spill into the type bits and be
// looked up in the next block. Near-duplicates such as QTL_ERR_ALLOC and QTL_ERR_NOMEM are
// separate codes, so a caller comparing against one misses the other.
#define QTL_ERRORS_INTERNAL(X)                                                                \
  X(QTL_ERR_MADVISE, "error calling madvise")                                                 \
  X(QTL_ERR_ALLOC, "error allocating memory")                                                 \
  X(QTL_ERR_MLOCK, "error calling mlock (Did you run prlimit?)")                              \
  X(QTL_ERR_MUNLOCK, "error calling munlock")                                                 \
  X(QTL_ERR_FSTAT, "error calling fstat")                                                     \
  X(QTL_ERR_OPEN, "error calling open")                                                       \
  X(QTL_ERR_MMAP, "error calling mmap")                                                       \
  X(QTL_ERR_ATEXIT, "error calling atexit")                                                   \
  X(QTL_ERR_NOMEM, "no memory")                                                               \
  X(QTL_ERR_NULL, "NULL pointer encountered")                                                 \
  X(QTL_ERR_SAFETY, "a safety check failed")                                                  \
  X(QTL_ERR_INITIALIZED, "qtl is initialized")                                                \
  X(QTL_ERR_NOT_INITIALIZED, "qtl not initialized")                                           \
  X(QTL_ERR_RANDOM_UNINITIALIZED, "qtl entropy not initialized")                              \
  X(QTL_ERR_OPEN_RANDOM, "error opening urandom")                                             \
  X(QTL_ERR_RESIZE_STATIC_STUFFER, "cannot resize a static stuffer")                          \
  X(QTL_ERR_RESIZE_TAINTED_STUFFER, "cannot resize a tainted stuffer")                        \
  X(QTL_ERR_STUFFER_OUT_OF_DATA, "stuffer is out of data")                                    \
  X(QTL_ERR_STUFFER_IS_FULL, "stuffer is full")                                               \
  X(QTL_ERR_STUFFER_NOT_FOUND, "stuffer expected bytes were not found")                       \
  X(QTL_ERR_STUFFER_HAS_UNPROCESSED_DATA, "stuffer has unprocessed data")                     \
  X(QTL_ERR_HASH_INVALID_ALGORITHM, "invalid hash algorithm")                                 \
  X(QTL_ERR_PRF_INVALID_ALGORITHM, "invalid prf hash algorithm")                              \
  X(QTL_ERR_PRF_INVALID_SEED, "invalid prf seed")                                             \
  X(QTL_ERR_P_HASH_INVALID_ALGORITHM, "invalid p_hash algorithm")                             \
  X(QTL_ERR_P_HASH_INIT_FAILED, "error initializing p_hash")                                  \
  X(QTL_ERR_P_HASH_UPDATE_FAILED, "error updating p_hash")                                    \
  X(QTL_ERR_P_HASH_FINAL_FAILED, "error creating p_hash digest")                              \
  X(QTL_ERR_P_HASH_WIPE_FAILED, "error wiping p_hash")                                        \
  X(QTL_ERR_HMAC_INVALID_ALGORITHM, "invalid HMAC algorithm")                                 \
  X(QTL_ERR_HKDF_OUTPUT_SIZE, "invalid HKDF output size")                                     \
  X(QTL_ERR_ALERT_PRESENT, "TLS alert is already pending")                                    \
  X(QTL_ERR_HANDSHAKE_STATE, "Invalid handshake state encountered")                           \
  X(QTL_ERR_SHUTDOWN_PAUSED, "qtl_shutdown() called while paused")                            \
  X(QTL_ERR_SIZE_MISMATCH, "size mismatch")                                                   \
  X(QTL_ERR_DRBG, "Error using Deterministic Random Bit Generator")                           \
  X(QTL_ERR_DRBG_REQUEST_SIZE, "Request for too much entropy")                                \
  X(QTL_ERR_KEY_CHECK, "Invalid key")                                                         \
  X(QTL_ERR_CIPHER_TYPE, "Unknown cipher type used")                                          \
  X(QTL_ERR_MAP_DUPLICATE, "Duplicate map key inserted")                                      \
  X(QTL_ERR_MAP_IMMUTABLE, "Attempt to update an immutable map")                              \
  X(QTL_ERR_MAP_MUTABLE, "Attempt to lookup a mutable map")                                   \
  X(QTL_ERR_MAP_INVALID_MAP_SIZE, "Attempt to create a map with 0 capacity")                  \
  X(QTL_ERR_INITIAL_HMAC, "error calling EVP_CIPHER_CTX_ctrl for composite cbc cipher")       \
  X(QTL_ERR_INVALID_NONCE_TYPE, "Invalid AEAD nonce type")                                    \
  X(QTL_ERR_UNIMPLEMENTED, "Unimplemented feature")                                           \
  X(QTL_ERR_HANDSHAKE_UNREACHABLE, "Unreachable handshake state machine handler invoked")     \
  X(QTL_ERR_READ, "error calling read")                                                       \
  X(QTL_ERR_WRITE, "error calling write")                                                     \
  X(QTL_ERR_BAD_FD, "Invalid file descriptor")                                                \
  X(QTL_ERR_RDRAND_FAILED, "Error executing rdrand instruction")                              \
  X(QTL_ERR_FAILED_CACHE_RETRIEVAL, "Failed cache retrieval")                                 \
  X(QTL_ERR_X509_TRUST_STORE, "Error initializing trust store")                               \
  X(QTL_ERR_UNKNOWN_PROTOCOL_VERSION, "Error determining client protocol version")             \
  X(QTL_ERR_NULL_CN_NAME, "Error parsing CN names")                                           \
  X(QTL_ERR_NULL_SANS, "Error parsing SANS")                                                  \
  X(QTL_ERR_CLIENT_HELLO_VERSION, "Could not get client hello version")                       \
  X(QTL_ERR_CLIENT_PROTOCOL_VERSION, "Could not get client protocol version")                 \
  X(QTL_ERR_SERVER_PROTOCOL_VERSION, "Could not get server protocol version")                 \
  X(QTL_ERR_ACTUAL_PROTOCOL_VERSION, "Could not get actual protocol version")                 \
  X(QTL_ERR_POLLING_FROM_SOCKET, "Error polling from socket")                                 \
  X(QTL_ERR_RECV_STUFFER_FROM_CONN, "Error receiving stuffer from connection")                \
  X(QTL_ERR_SEND_STUFFER_TO_CONN, "Error sending stuffer to connection")                      \
  X(QTL_ERR_PRECONDITION_VIOLATION, "Precondition violation")                                 \
  X(QTL_ERR_POSTCONDITION_VIOLATION, "Postcondition violation")                               \
  X(QTL_ERR_INTEGER_OVERFLOW, "Integer overflow violation")                                   \
  X(QTL_ERR_ARRAY_INDEX_OOB, "Array index out of bounds")                                     \
  X(QTL_ERR_FREE_STATIC_BLOB, "Cannot free a static blob")                                    \
  X(QTL_ERR_RESIZE_STATIC_BLOB, "Cannot resize a static blob")                                \
  X(QTL_ERR_NO_SUPPORTED_LIBCRYPTO_API, "Try using a different libcrypto implementation")     \
  X(QTL_ERR_RECORD_LENGTH_TOO_LARGE, "Record length exceeds protocol version maximum")        \
  X(QTL_ERR_SET_DUPLICATE_VALUE, "Set already contains the provided value")                   \
  X(QTL_ERR_INVALID_PARSED_EXTENSIONS, "Parsed extensions are invalid")                       \
  X(QTL_ERR_ASYNC_CALLBACK_FAILED, "Callback associated with async private keys function has failed") \
  X(QTL_ERR_ASYNC_MORE_THAN_ONE, "Only one asynchronous operation can be in-progress at the same time") \
  X(QTL_ERR_PQ_CRYPTO, "An error occurred in a post-quantum crypto function")                 \
  X(QTL_ERR_PQ_DISABLED, "Post-quantum crypto is disabled")                                   \
  X(QTL_ERR_INVALID_CERT_STATE, "Certificate validation entered an invalid state and is not able to continue") \
  X(QTL_ERR_INVALID_EARLY_DATA_STATE, "Early data in invalid state")

// Block 7 is for calls, settings or input data that the library refuses. Malformed text given to
// qtl_hex_string_to_bytes ends here as QTL_ERR_INVALID_HEX at index 8, and so does well-formed
// text too long for the blob. Numbers and function names in the texts are plain literals: the 32
// in QTL_ERR_TOO_MANY_SIGNATURE_SCHEMES and the qtl_send() in QTL_ERR_SEND_SIZE do not follow a
// changed limit or a renamed function. The printed name is the enumerator exactly as spelled, so
// QTL_RSA_PSS_NOT_SUPPORTED appears without the ERR part, and renaming an entry changes what
// qtl_strerror_name returns.
#define QTL_ERRORS_USAGE(X)                                                                   \
  X(QTL_ERR_NO_ALERT, "No Alert present")                                                     \
  X(QTL_ERR_SERVER_MODE, "operation not allowed in server mode")                              \
  X(QTL_ERR_CLIENT_MODE, "Operation not allowed in client mode")                              \
  X(QTL_ERR_CLIENT_MODE_DISABLED, "client connections not allowed")                           \
  X(QTL_ERR_TOO_MANY_CERTIFICATES, "only 1 certificate is supported in client mode")          \
  X(QTL_ERR_TOO_MANY_SIGNATURE_SCHEMES, "Max supported length of SignatureAlgorithms/SignatureSchemes list is 32") \
  X(QTL_ERR_CLIENT_AUTH_NOT_SUPPORTED_IN_FIPS_MODE, "Client Auth is not supported when in FIPS mode") \
  X(QTL_ERR_INVALID_BASE64, "invalid base64 encountered")                                     \
  X(QTL_ERR_INVALID_HEX, "invalid HEX encountered")                                           \
  X(QTL_ERR_INVALID_PEM, "invalid PEM encountered")                                           \
  X(QTL_ERR_DH_PARAMS_CREATE, "error creating Diffie-Hellman parameters")                     \
  X(QTL_ERR_DH_TOO_SMALL, "Diffie-Hellman parameters are too small")                          \
  X(QTL_ERR_DH_PARAMETER_CHECK, "Diffie-Hellman parameter check failed")                      \
  X(QTL_ERR_INVALID_PKCS3, "invalid PKCS3 encountered")                                       \
  X(QTL_ERR_NO_CERTIFICATE_IN_PEM, "No certificate in PEM")                                   \
  X(QTL_ERR_SERVER_NAME_TOO_LONG, "server name is too long")                                  \
  X(QTL_ERR_NUM_DEFAULT_CERTIFICATES, "exceeded max default certificates or provided no default") \
  X(QTL_ERR_MULTIPLE_DEFAULT_CERTIFICATES_PER_AUTH_TYPE, "more than one default certificate per auth type provided") \
  X(QTL_ERR_INVALID_CIPHER_PREFERENCES, "Invalid Cipher Preferences version")                 \
  X(QTL_ERR_INVALID_APPLICATION_PROTOCOL, "The supplied application protocol name is invalid") \
  X(QTL_ERR_KEY_MISMATCH, "public and private key do not match")                              \
  X(QTL_ERR_SEND_SIZE, "Retried qtl_send() size is invalid")                                  \
  X(QTL_ERR_CORK_SET_ON_UNMANAGED, "Attempt to set connection cork management on unmanaged IO") \
  X(QTL_ERR_UNRECOGNIZED_EXTENSION, "TLS extension not recognized")                           \
  X(QTL_ERR_INVALID_SCT_LIST, "SCT list is invalid")                                          \
  X(QTL_ERR_INVALID_OCSP_RESPONSE, "OCSP response is invalid")                                \
  X(QTL_ERR_UPDATING_EXTENSION, "Updating extension data failed")                             \
  X(QTL_ERR_INVALID_SERIALIZED_SESSION_STATE, "Serialized session state is not in valid format") \
  X(QTL_ERR_SERIALIZED_SESSION_STATE_TOO_LONG, "Serialized session state is too long")        \
  X(QTL_ERR_SESSION_ID_TOO_LONG, "Session id is too long")                                    \
  X(QTL_ERR_CLIENT_AUTH_NOT_SUPPORTED_IN_SESSION_RESUMPTION_MODE, "Client Auth is not supported in session resumption mode") \
  X(QTL_ERR_INVALID_TICKET_KEY_LENGTH, "Session ticket key length cannot be zero")            \
  X(QTL_ERR_INVALID_TICKET_KEY_NAME_OR_NAME_LENGTH, "Session ticket key name should be unique and the name length cannot be zero") \
  X(QTL_ERR_TICKET_KEY_NOT_UNIQUE, "Cannot add session ticket key because it was added before") \
  X(QTL_ERR_TICKET_KEY_LIMIT, "Limit reached for unexpired session ticket keys")              \
  X(QTL_ERR_NO_TICKET_ENCRYPT_DECRYPT_KEY, "No key in encrypt-decrypt state is available to encrypt session ticket") \
  X(QTL_ERR_ENCRYPT_DECRYPT_KEY_SELECTION_FAILED, "Failed to select a key from keys in encrypt-decrypt state") \
  X(QTL_ERR_KEY_USED_IN_SESSION_TICKET_NOT_FOUND, "Key used in already assigned session ticket not found for decryption") \
  X(QTL_ERR_SENDING_NST, "Error in session ticket status encountered before sending NST")     \
  X(QTL_ERR_INVALID_DYNAMIC_THRESHOLD, "invalid dynamic record threshold")                    \
  X(QTL_ERR_INVALID_ARGUMENT, "invalid argument provided into a function call")               \
  X(QTL_ERR_NOT_IN_UNIT_TEST, "Illegal configuration, can only be used during unit tests")    \
  X(QTL_ERR_NOT_IN_TEST, "Illegal configuration, can only be used during unit or integration tests") \
  X(QTL_ERR_UNSUPPORTED_CPU, "Unsupported CPU architecture")                                  \
  X(QTL_ERR_SESSION_ID_TOO_SHORT, "Session id is too short")                                  \
  X(QTL_ERR_CONNECTION_CACHING_DISALLOWED, "This connection is not allowed to be cached")     \
  X(QTL_ERR_SESSION_TICKET_NOT_SUPPORTED, "Session ticket not supported for this connection") \
  X(QTL_ERR_OCSP_NOT_SUPPORTED, "OCSP stapling was requested, but is not supported")          \
  X(QTL_ERR_INVALID_SIGNATURE_ALGORITHMS_PREFERENCES, "Invalid signature algorithms preferences version") \
  X(QTL_RSA_PSS_NOT_SUPPORTED, "RSA-PSS signing not supported by underlying libcrypto implementation") \
  X(QTL_ERR_INVALID_ECC_PREFERENCES, "Invalid ecc curves preferences version")                \
  X(QTL_ERR_INVALID_SECURITY_POLICY, "Invalid security policy")                               \
  X(QTL_ERR_INVALID_KEM_PREFERENCES, "Invalid kem preferences version")                       \
  X(QTL_ERR_ASYNC_ALREADY_PERFORMED, "Async operation was already performed, cannot perform it again") \
  X(QTL_ERR_ASYNC_NOT_PERFORMED, "Async operation is not performed, cannot apply its result") \
  X(QTL_ERR_ASYNC_WRONG_CONNECTION, "Async private key operation can only be consumed by connection which initiated it") \
  X(QTL_ERR_ASYNC_APPLY_WHILE_INVOKING, "Async private key operation cannot consumed inside async pkey callback") \
  X(QTL_ERR_ASYNC_ALREADY_APPLIED, "Async operation was already applied to connection, cannot apply it again") \
  X(QTL_ERR_UNSUPPORTED_WITH_QUIC, "Functionality not supported when running with QUIC support enabled") \
  X(QTL_ERR_DUPLICATE_PSK_IDENTITIES, "The list of pre-shared keys provided contains duplicate psk identities") \
  X(QTL_ERR_OFFERED_PSKS_TOO_LONG, "The total pre-shared key data is too long to send over the wire") \
  X(QTL_ERR_INVALID_SESSION_TICKET, "Session ticket data is not valid")                       \
  X(QTL_ERR_REENTRANCY, "Original execution must complete before method can be called again") \
  X(QTL_ERR_INVALID_STATE, "Invalid state, this is the result of invalid use of an API. Check the API documentation for the function that raised this error for more info") \
  X(QTL_ERR_EARLY_DATA_NOT_ALLOWED, "Early data is not allowed by the connection")            \
  X(QTL_ERR_NO_CERT_FOUND, "Certificate not found")                                           \
  X(QTL_ERR_CERT_NOT_VALIDATED, "Certificate not validated")                                  \
  X(QTL_ERR_NO_PRIVATE_KEY, "Certificate has no private key")                                 \
  X(QTL_ERR_PSK_MODE, "Mixing resumption and external PSKs is not supported")                 \
  X(QTL_ERR_X509_EXTENSION_VALUE_NOT_FOUND, "X509 extension value not found")                 \
  X(QTL_ERR_INVALID_X509_EXTENSION_TYPE, "Invalid X509 extension type")                       \
  X(QTL_ERR_INSUFFICIENT_MEM_SIZE, "The provided buffer size is not large enough to contain the output data. Try increasing the allocation size.") \
  X(QTL_ERR_KEYING_MATERIAL_EXPIRED, "The lifetime of the connection keying material has exceeded the limit. Perform a new full handshake.")
