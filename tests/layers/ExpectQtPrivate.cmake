# cmake -DBUILD_DIR=... -DSUBSYSTEMS="a;b" -P ExpectQtPrivate.cmake
# Builds the Qt probe with Qt's flags, which must work, then with each subsystem's, which must fail
# for want of Qt's header.
function(build_probe target result output)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

build_probe(qt_probe_qt status text)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the probe does not compile even with Qt's flags:\n${text}")
endif()
foreach(subsystem ${SUBSYSTEMS})
  build_probe(qt_probe_${subsystem} status text)
  if(status EQUAL 0)
    message(FATAL_ERROR "a Qt include compiles with the flags of ${subsystem}")
  endif()
  if(NOT text MATCHES "QWidget")
    message(FATAL_ERROR "the probe with the flags of ${subsystem} fails for another reason:\n${text}")
  endif()
  message(STATUS "${subsystem}: a Qt include does not compile")
endforeach()
