# A fresh machine, as far as the TWAIN sources go: `cmake --install` of the
# component twain (the sources and the scanner library) and of twain_tools
# (twain_scan and the source manager stand-in) with the prefix /usr/local into
# a DESTDIR under the build tree. Each component installs exactly its files,
# nothing over a machine's TWAIN source manager, and its install manifest
# lists every file it installed. Then every installed source scans through the
# installed twain_scan with no registry variable set (the sources find the
# scanner library installed with them), and twain_scan, given a manager that
# is not the stand-in, says so.
#
# A machine registry file (/etc/briselscan/registry.ini) naming another
# scanner folder is used instead, as the sources are meant to.
#
# cmake -DBUILD_DIR=<build tree> -DWORK_DIR=<folder for DESTDIR>
#       -DOTHER_MANAGER_DIR=<folder with a libtwaindsm.so.2 that is not the stand-in>
#       -P install_test.cmake
cmake_minimum_required(VERSION 3.20)

function(fail text)
  message(FATAL_ERROR "${text}")
endfunction()

set(prefix /usr/local)
string(RANDOM LENGTH 10 tag)
set(destdir "${WORK_DIR}/install_test_${tag}")
set(root "${destdir}${prefix}")

set(expected_twain
  lib/briselscan/libskanvel.so
  lib/briselscan/libskanvel_sim.so
  lib/twain/briselscan-R5101/briseltwain5101.ds
  lib/twain/briselscan-R5102/briseltwain5102.ds
  lib/twain/briselscan-R5103/briseltwain5103.ds
  lib/twain/briselscan-R5104/briseltwain5104.ds
  lib/twain/briselscan-R5105/briseltwain5105.ds)
set(expected_twain_tools
  bin/twain_scan
  include/briselscan/twain/twain_defs.h
  include/briselscan/twain_dsm/dsm_control.h
  lib/briselscan/libtwaindsm.so
  lib/briselscan/libtwaindsm.so.2
  lib/briselscan/libtwaindsm.so.2.5.0)

set(all_listed "")
foreach(component twain twain_tools)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${destdir}"
            "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component ${component} --prefix ${prefix}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("installing ${component} failed (${rc}):\n${out}\n${err}")
  endif()
  set(manifest "${BUILD_DIR}/install_manifest_${component}.txt")
  if(NOT EXISTS "${manifest}")
    fail("no install manifest ${manifest}")
  endif()
  file(STRINGS "${manifest}" listed)
  set(relative "")
  # Listed under the prefix (the DESTDIR left out).
  foreach(path IN LISTS listed)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${prefix}")
    list(APPEND relative "${path}")
  endforeach()
  list(SORT relative)
  if(NOT relative STREQUAL expected_${component})
    fail("component ${component} installed\n  ${relative}\nexpected\n  ${expected_${component}}")
  endif()
  list(APPEND all_listed ${relative})
endforeach()

# Everything under the DESTDIR is in a manifest: nothing written on the side.
file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE "${root}" "${destdir}/*")
list(SORT present)
list(SORT all_listed)
if(NOT present STREQUAL all_listed)
  fail("files installed\n  ${present}\nbut the manifests list\n  ${all_listed}")
endif()

# The standard source manager skips sources that are symbolic links.
file(GLOB sources "${root}/lib/twain/*/*.ds")
foreach(ds IN LISTS sources)
  if(IS_SYMLINK "${ds}")
    fail("${ds} is a symbolic link")
  endif()
endforeach()

foreach(model 5101 5102 5103 5104 5105)
  set(out_dir "${destdir}/scans/${model}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=KV_REGISTRY_FILE
            "${root}/bin/twain_scan" --model ${model} --out "${out_dir}" --resolution 75
            --paper a6 --timeout 60
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("scanning with model ${model} failed (${rc}):\n${out}\n${err}")
  endif()
  foreach(page 001 002 003)
    if(NOT EXISTS "${out_dir}/page-${page}.bmp")
      fail("${model}: no page ${page} in ${out_dir}:\n${out}")
    endif()
  endforeach()
  string(FIND "${out}" "BRISELSCAN R${model} TWAIN" at)
  if(at EQUAL -1)
    fail("model ${model} scanned through another source:\n${out}")
  endif()
endforeach()

# A standard manager found first: twain_scan names the problem and fails.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${OTHER_MANAGER_DIR}"
          "${root}/bin/twain_scan" --model 5101 --out "${destdir}/scans/other"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${err}" "is not the suite's stand-in" at)
if(NOT rc EQUAL 1 OR at EQUAL -1)
  fail("twain_scan with another manager answered ${rc}:\n${out}\n${err}")
endif()

file(REMOVE_RECURSE "${destdir}")
