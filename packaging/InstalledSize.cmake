# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS). CPack counts each folder
# of a package at the size that the file system it staged the package on gives folders (4 KiB on
# ext4, a few bytes on tmpfs), so that the control's Installed-Size, and the package with it,
# depended on where the sources, the build or /tmp were. Each package is made again by dpkg-deb
# from its own contents, with Installed-Size counted as dpkg counts it: each file's size in KiB,
# rounded up, and 1 KiB for each folder and link.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.contents")
  file(REMOVE_RECURSE "${tree}")
  # The modes as the package holds them, whatever the caller's umask.
  execute_process(COMMAND sh -c "umask 022 && exec dpkg-deb --raw-extract \"$0\" \"$1\"" "${package}" "${tree}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not unpack ${package}")
  endif()
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${tree}/*")
  set(size 0)
  string(LENGTH "${tree}/DEBIAN" control_length)
  foreach(entry IN LISTS entries)
    string(SUBSTRING "${entry}" 0 ${control_length} start)
    if(start STREQUAL "${tree}/DEBIAN")
      continue()
    endif()
    if(IS_SYMLINK "${entry}" OR IS_DIRECTORY "${entry}")
      math(EXPR size "${size} + 1")
    else()
      file(SIZE "${entry}" bytes)
      math(EXPR size "${size} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n" control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  # gzip, as CPack compresses: xz's output depends on how many threads it is given.
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build "${tree}" "${package}"
                  OUTPUT_QUIET RESULT_VARIABLE result)
  file(REMOVE_RECURSE "${tree}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not make ${package} again")
  endif()
endforeach()
