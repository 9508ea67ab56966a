# lld links the large sanitized test programs in about a quarter of the time of the
# default linker; the default stays where lld is missing.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" PLENTH_HAVE_LLD)
if(PLENTH_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Release builds with lld: each function in a section of its own, so that the
# driver's link lays out the functions a small statement and a short process
# run side by side, drops the functions nothing calls and folds identical ones
# (Drivers/PostgreSQLODBC/CMakeLists.txt), and keeps the code the compiler
# marks unlikely apart from them. (A section per object as well,
# -fdata-sections, dropped only 35 KB more of the driver.)
if(PLENTH_HAVE_LLD)
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo>:-ffunction-sections>)
endif()
