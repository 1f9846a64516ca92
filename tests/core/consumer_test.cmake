# Installs the "trecdef" component of a build into a fresh prefix, checks that nothing else came
# along, then configures, builds and runs the consumer project against that prefix alone.
# cmake -DBUILD_DIR=... -DCONSUMER_DIR=... -DWORK_DIR=... -DCXX=... -DLIBDIR=<the build's
#       CMAKE_INSTALL_LIBDIR> -DCONFIG=<its configuration> -P consumer_test.cmake
foreach(var BUILD_DIR CONSUMER_DIR WORK_DIR CXX LIBDIR CONFIG)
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

# Exactly the interface headers, under the library's own folder, and the library with its package
# files: no private header, nothing of another component.
if(CONFIG STREQUAL "")
  set(CONFIG noconfig)
endif()
string(TOLOWER "${CONFIG}" config)
set(expected
    include/trecdef/io.h
    include/trecdef/resalloc.h
    include/trecdef/tcntrnode.h
    include/trecdef/terror.h
    include/trecdef/tfld.h
    include/trecdef/tmess.h
    include/trecdef/trecdef.h
    include/trecdef/tsys.h
    include/trecdef/tvalelem.h
    include/trecdef/xml.h
    ${LIBDIR}/libtrecdef.a
    ${LIBDIR}/cmake/trecdef/trecdefConfig.cmake
    ${LIBDIR}/cmake/trecdef/trecdefConfigVersion.cmake
    ${LIBDIR}/cmake/trecdef/trecdefTargets.cmake
    ${LIBDIR}/cmake/trecdef/trecdefTargets-${config}.cmake)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${prefix}" "${prefix}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  set(extra ${installed})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${installed})
  message(FATAL_ERROR "installed files differ; not expected: ${extra}; missing: ${missing}")
endif()

run("${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${WORK_DIR}/build" "-DCMAKE_CXX_COMPILER=${CXX}"
    "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/build")
run("${WORK_DIR}/build/trecdef_consumer")
