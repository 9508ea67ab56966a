/* The driver's relative relocations are packed (DT_RELR). The C library
 * loads such an object only when it names the library's GLIBC_ABI_DT_RELR
 * version, which linkers before lld 15 do not add: this reference to the
 * version's marker symbol makes the link record it. The link keeps the
 * pointer (-u plenth_relr_marker); nothing reads it. */
extern const char GLIBC_ABI_DT_RELR;
const void* const plenth_relr_marker = &GLIBC_ABI_DT_RELR;
