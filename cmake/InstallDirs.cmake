# Where `cmake --install` puts things (packaging/CMakeLists.txt has the rules), and where the
# installed program finds its own files, relative to its own folder, whatever the prefix.
include(GNUInstallDirs)
# The driver and simvisa in a folder of the program's own: a program finds VISA on the system's
# library path, and our simulated VISA must never be taken for it.
set(SFP_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/kvm4410sfp)
set(SFP_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kvm4410sfp)
foreach(folder BINDIR LIBDIR DATADIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${folder}}")
    message(FATAL_ERROR "CMAKE_INSTALL_${folder} must be relative to the prefix: the program finds its files from its own folder")
  endif()
endforeach()
file(RELATIVE_PATH SFP_LIBRARY_DIR_FROM_PROGRAM /${CMAKE_INSTALL_BINDIR} /${SFP_INSTALL_LIBDIR})
file(RELATIVE_PATH SFP_DATA_DIR_FROM_PROGRAM /${CMAKE_INSTALL_BINDIR} /${SFP_INSTALL_DATADIR})
