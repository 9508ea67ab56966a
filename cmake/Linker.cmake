# lld links the large sanitized test programs in about a quarter of the time of the
# default linker; the default stays where lld is missing.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" PLENTH_HAVE_LLD)
if(PLENTH_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
