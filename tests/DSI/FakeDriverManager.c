/* Stand-ins for the symbols by which each driver manager is recognised. */
#define EXPORTED __attribute__((visibility("default")))
#if defined(FAKE_DDDM)
EXPORTED const char* getFileVersionString(void) { return "08.02.0000"; }
#elif defined(FAKE_UNIXODBC)
EXPORTED int uodbc_get_stats(void) { return 0; }
#elif defined(FAKE_IODBC)
EXPORTED const char* iodbc_version = "3.52.15";
#endif
