# `cmake --install <build> [--prefix P]`: the driver with everything it reads
# beside itself, a template for the driver managers' odbcinst.ini and the
# script that registers it.
#
#   P/lib/orvaneplenth/liborvaneplenthodbc.so   the driver
#   P/lib/orvaneplenth/en-US/*.xml              its message files
#   P/lib/orvaneplenth/root.crt, cacerts.pem    the CA files it trusts by default
#   P/share/orvaneplenth/odbcinst.ini           driver template (odbcinst -i -d -f)
#   P/share/orvaneplenth/odbc.ini.sample        a DSN to start from
#   P/share/orvaneplenth/register.sh            registers with unixODBC and iODBC
#   P/share/doc/orvaneplenth/                   README and the configuration guide
#
# The CA files are links to the system's bundle unless PLENTH_CA_FILE (a cache
# variable, or the variable of that name in the environment of the install)
# names a file of your own, which is copied. A regular file that is already in
# place is yours and is kept.
include(GNUInstallDirs)

set(PLENTH_INSTALL_DRIVERDIR "${CMAKE_INSTALL_LIBDIR}/orvaneplenth" CACHE STRING
    "Folder of the installed driver, below the prefix")
set(PLENTH_CA_FILE "" CACHE FILEPATH "CA file installed beside the driver instead of a link to the system's")
set(PLENTH_SYSTEM_CA_BUNDLE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
    "The system's CA bundle that the installed CA files link to")
set(PLENTH_DRIVER_NAME "Orvane Plenth")

set(_driverdir ${PLENTH_INSTALL_DRIVERDIR})
set(_sharedir ${CMAKE_INSTALL_DATADIR}/orvaneplenth)

install(TARGETS orvaneplenthodbc LIBRARY DESTINATION ${_driverdir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Messages/en-US DESTINATION ${_driverdir}
        FILES_MATCHING PATTERN "*.xml")
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/register.sh DESTINATION ${_sharedir})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/configuration.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvaneplenth)

# The rest names installed paths, which only the install knows (--prefix).
install(CODE "
  set(_driver_dir \"\${CMAKE_INSTALL_PREFIX}/${_driverdir}\")
  if(IS_ABSOLUTE \"${_driverdir}\")
    set(_driver_dir \"${_driverdir}\")
  endif()
  set(_dest \"\$ENV{DESTDIR}\${_driver_dir}\")
  set(_ca \"\$ENV{PLENTH_CA_FILE}\")
  if(_ca STREQUAL \"\")
    set(_ca \"${PLENTH_CA_FILE}\")
  endif()
  foreach(_name root.crt cacerts.pem)
    set(_path \"\${_dest}/\${_name}\")
    if(NOT _ca STREQUAL \"\")
      if(NOT EXISTS \"\${_ca}\")
        message(FATAL_ERROR \"PLENTH_CA_FILE \${_ca} does not exist\")
      endif()
      file(REMOVE \"\${_path}\")
      message(STATUS \"Installing: \${_path} (copy of \${_ca})\")
      configure_file(\"\${_ca}\" \"\${_path}\" COPYONLY)
    elseif(EXISTS \"\${_path}\" AND NOT IS_SYMLINK \"\${_path}\")
      message(STATUS \"Keeping: \${_path} (a CA file of your own)\")
    else()
      file(REMOVE \"\${_path}\")
      message(STATUS \"Installing: \${_path} -> ${PLENTH_SYSTEM_CA_BUNDLE}\")
      file(CREATE_LINK \"${PLENTH_SYSTEM_CA_BUNDLE}\" \"\${_path}\" SYMBOLIC)
    endif()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_path}\")
  endforeach()

  set(_share \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_sharedir}\")
  file(MAKE_DIRECTORY \"\${_share}\")
  file(WRITE \"\${_share}/odbcinst.ini\"
\"[${PLENTH_DRIVER_NAME}]
Description=ODBC driver for Plenth, version ${PROJECT_VERSION}
Driver=\${_driver_dir}/$<TARGET_FILE_NAME:orvaneplenthodbc>
\")
  file(WRITE \"\${_share}/odbc.ini.sample\"
\"[ODBC Data Sources]
plenth=${PLENTH_DRIVER_NAME}

; Every key is described in share/doc/orvaneplenth/configuration.md.
[plenth]
Driver=${PLENTH_DRIVER_NAME}
Server=<cluster endpoint>
Port=5439
Database=dev
\")
  message(STATUS \"Installing: \${_share}/odbcinst.ini\")
  message(STATUS \"Installing: \${_share}/odbc.ini.sample\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_share}/odbcinst.ini\" \"\${_share}/odbc.ini.sample\")
")
