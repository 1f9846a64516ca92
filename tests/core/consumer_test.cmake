# Installs the "trecdef" component of a build into a fresh prefix, checks that nothing else came
# along, then configures, builds and runs the consumer project against that prefix alone.
# cmake -DBUILD_DIR=... -DCONSUMER_DIR=... -DWORK_DIR=... -DCXX=... -P consumer_test.cmake
foreach(var BUILD_DIR CONSUMER_DIR WORK_DIR CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
  message("${out}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --component trecdef)

file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
set(expected_headers fldindex.h io.h resalloc.h tcntrnode.h terror.h tfld.h tmess.h trecdef.h
                     tsys.h tvalelem.h xml.h)
set(headers_seen 0)
foreach(file IN LISTS installed)
  if(file MATCHES "^include/trecdef/([a-z]+\\.h)$")
    list(FIND expected_headers "${CMAKE_MATCH_1}" found)
    if(found LESS 0)
      message(FATAL_ERROR "unexpected header installed: ${file}")
    endif()
    math(EXPR headers_seen "${headers_seen} + 1")
  elseif(NOT file MATCHES "^lib[^/]*/(libtrecdef\\.a|cmake/trecdef/trecdef[A-Za-z-]*\\.cmake)$")
    message(FATAL_ERROR "installed with the trecdef component but not part of it: ${file}")
  endif()
endforeach()
list(LENGTH expected_headers headers_expected)
if(NOT headers_seen EQUAL headers_expected)
  message(FATAL_ERROR "${headers_seen} of ${headers_expected} headers installed: ${installed}")
endif()

run("${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${WORK_DIR}/build" "-DCMAKE_CXX_COMPILER=${CXX}"
    "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/build")
run("${WORK_DIR}/build/trecdef_consumer")
