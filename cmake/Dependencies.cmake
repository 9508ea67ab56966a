# Every external library, found through CMake modules or pkg-config. A missing
# one stops the configuration with the Debian package that provides it.
find_package(PkgConfig REQUIRED)

function(plenth_missing what debpkg)
  message(FATAL_ERROR "${what} not found: install the Debian package '${debpkg}' "
                      "(apt-get install ${debpkg}), or run scripts/test.sh which installs it.")
endfunction()

find_package(ICU 72 COMPONENTS uc i18n data)
if(NOT ICU_FOUND)
  plenth_missing("ICU (uc, i18n, data)" libicu-dev)
endif()

find_package(OpenSSL 3.0)
if(NOT OPENSSL_FOUND)
  plenth_missing("OpenSSL" libssl-dev)
endif()

find_package(EXPAT)
if(NOT EXPAT_FOUND)
  plenth_missing("expat" libexpat1-dev)
endif()

find_package(CURL)
if(NOT CURL_FOUND)
  plenth_missing("libcurl" libcurl4-openssl-dev)
endif()

find_package(ZLIB)
if(NOT ZLIB_FOUND)
  plenth_missing("zlib" zlib1g-dev)
endif()

pkg_check_modules(CJSON IMPORTED_TARGET libcjson)
if(NOT CJSON_FOUND)
  plenth_missing("cJSON" libcjson-dev)
endif()

pkg_check_modules(TINYXML2 IMPORTED_TARGET tinyxml2)
if(NOT TINYXML2_FOUND)
  plenth_missing("tinyxml2" libtinyxml2-dev)
endif()

pkg_check_modules(ODBC IMPORTED_TARGET odbc)
if(NOT ODBC_FOUND)
  plenth_missing("unixODBC headers" unixodbc-dev)
endif()
# The driver implements the ODBC API; it takes only the headers, never libodbc.
add_library(plenth_odbc_headers INTERFACE)
target_include_directories(plenth_odbc_headers INTERFACE ${ODBC_INCLUDE_DIRS})
target_compile_options(plenth_odbc_headers INTERFACE ${ODBC_CFLAGS_OTHER})

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
