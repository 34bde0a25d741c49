# cmake -DWITH_QT=program -DWITHOUT_QT=program -P ExpectNoQtNeeded.cmake
# Reads the libraries that each program needs at run time (readelf -d): the panel, which must
# need Qt (so that the check is seen to find it), and kvm4410ctl, which must need none of Qt's.
function(needed program result)
  execute_process(COMMAND readelf -d ${program} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE text)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf -d ${program} failed:\n${text}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" lines "${text}")
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

needed(${WITH_QT} panel)
if(NOT panel MATCHES "libQt6")
  message(FATAL_ERROR "the check finds no Qt in ${WITH_QT} either: ${panel}")
endif()
needed(${WITHOUT_QT} ctl)
if(ctl MATCHES "libQt|libX|libxcb|libGL")
  message(FATAL_ERROR "${WITHOUT_QT} needs Qt or the window system: ${ctl}")
endif()
message(STATUS "${WITHOUT_QT} needs: ${ctl}")
