# What Debian's own packages are built with, so that the package is as hardened and as reproducible
# as theirs:
# - no build folder in the output: paths in debug information and in __FILE__ are relative to the
#   source folder, and the build folder's (which may sit inside it, so it comes last and wins) are
#   under build/: the build ID, a hash of the unstripped file, is then the same from any folder;
# - the stack protector, relocations made read-only and bound at start (relro, bindnow), and glibc's
#   checked string and memory functions (_FORTIFY_SOURCE=2), which want an optimized build and would
#   hide the sanitizers' own checks.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build
                    -fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(-Wl,-z,relro -Wl,-z,now)
set(SFP_HARDENED OFF)
if(NOT SFP_SANITIZE AND NOT SFP_FUZZ AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  add_compile_definitions(_FORTIFY_SOURCE=2)
  set(SFP_HARDENED ON)
endif()
