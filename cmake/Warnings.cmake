# Warnings for the project's own targets (not for third-party code).
add_library(plenth_warnings INTERFACE)
target_compile_options(plenth_warnings INTERFACE -Wall -Wextra)
