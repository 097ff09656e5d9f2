# A fresh machine, as far as the TWAIN sources go: `cmake --install` of the
# twain component into a new prefix under the build tree, then a scan through
# every installed source with the installed application, which finds the
# sources where the standard Linux source manager looks for them
# (<prefix>/lib/twain/<one folder per source>/*.ds) and the scanner library
# through the installed registry file.
#
# cmake -DBUILD_DIR=<build tree> -DWORK_DIR=<folder for the prefix> -P install_test.cmake
cmake_minimum_required(VERSION 3.20)

function(fail text)
  message(FATAL_ERROR "${text}")
endfunction()

string(RANDOM LENGTH 10 tag)
set(prefix "${WORK_DIR}/install_test_${tag}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component twain --prefix "${prefix}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("cmake --install failed (${rc}):\n${out}\n${err}")
endif()

set(registry "${prefix}/etc/briselscan/registry.ini")
if(NOT EXISTS "${registry}")
  fail("no registry file ${registry}")
endif()
file(READ "${registry}" registry_text)
string(FIND "${registry_text}" "AppDirectory=${prefix}/lib/briselscan\n" at)
if(at EQUAL -1)
  fail("the registry file does not name ${prefix}/lib/briselscan:\n${registry_text}")
endif()
if(NOT EXISTS "${prefix}/lib/briselscan/libskanvel.so")
  fail("no scanner library in ${prefix}/lib/briselscan")
endif()

file(GLOB sources "${prefix}/lib/twain/*/*.ds")
list(LENGTH sources count)
if(NOT count EQUAL 5)
  fail("expected 5 installed sources, found ${count}: ${sources}")
endif()
set(folders "")
foreach(ds IN LISTS sources)
  if(IS_SYMLINK "${ds}")
    fail("${ds} is a symbolic link; the source manager skips those")
  endif()
  get_filename_component(folder "${ds}" DIRECTORY)
  list(APPEND folders "${folder}")
  get_filename_component(name "${ds}" NAME_WE)
  set(out_dir "${prefix}/scans/${name}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "KV_REGISTRY_FILE=${registry}"
            "${prefix}/bin/twain_scan" --source "${ds}" --out "${out_dir}" --resolution 75
            --paper a6 --timeout 60
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("scanning through ${ds} failed (${rc}):\n${out}\n${err}")
  endif()
  foreach(page 001 002 003)
    if(NOT EXISTS "${out_dir}/page-${page}.bmp")
      fail("${ds}: no page ${page} in ${out_dir}:\n${out}")
    endif()
  endforeach()
  message(STATUS "${name}: ${out}")
endforeach()
list(REMOVE_DUPLICATES folders)
list(LENGTH folders folder_count)
if(NOT folder_count EQUAL 5)
  fail("the sources share folders: ${folders}")
endif()

file(REMOVE_RECURSE "${prefix}")
