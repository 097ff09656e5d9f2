# Runs one BridgeTest mode in a JVM with -Xcheck:jni and judges its output:
# the last line must be "N passed, 0 failed", the JVM must print no JNI
# warning, and the bridge's message must follow every "expect-message" line
# and appear nowhere else.
#   -DJAVA= -DLIBDIR= -DCLASSPATH= -DMAIN= -DMODE= -DWORKDIR= [-DPRELOAD=<runtime>]
#   [-DPREPARE=<program run with WORKDIR first>] [-DREQUIRE_EXPORTS=<library>]
set(message_line "RecognizeFile jsting to char failed")

if(REQUIRE_EXPORTS)
  execute_process(COMMAND nm -D --defined-only ${REQUIRE_EXPORTS} OUTPUT_VARIABLE symbols)
  foreach(name QXOCR_SDKInitialize QXOCR_SDKExit QXOCR_RecognizeFile QXOCR_RecognizeFileBatch
               QXOCR_RecognizeFile2Str QXOCR_FreeStrRst QXOCR_RecognizeImgBlock)
    if(NOT symbols MATCHES " ${name}\n")
      message("SKIPPED: waiting for the SDK front's exports (${name} missing from ${REQUIRE_EXPORTS})")
      return()
    endif()
  endforeach()
endif()

file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
if(PREPARE)
  execute_process(COMMAND ${PREPARE} ${WORKDIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PREPARE} failed")
  endif()
endif()
if(PRELOAD)
  set(ENV{LD_PRELOAD} ${PRELOAD})
endif()
execute_process(
  COMMAND ${JAVA} -Xcheck:jni -Djava.library.path=${LIBDIR} -cp ${CLASSPATH}
          ${MAIN} ${MODE} ${WORKDIR}
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the JVM ended with ${rc}")
endif()
if(out MATCHES "WARNING")
  message(FATAL_ERROR "the JVM warned about the bridge")
endif()

string(REPLACE "\n" ";" lines "${out}")
set(expecting FALSE)
set(last "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(expecting AND NOT line STREQUAL message_line)
    message(FATAL_ERROR "the bridge's message is missing where expected (got: ${line})")
  endif()
  if(NOT expecting AND line STREQUAL message_line)
    message(FATAL_ERROR "the bridge printed its message unexpectedly")
  endif()
  set(expecting FALSE)
  if(line STREQUAL "expect-message")
    set(expecting TRUE)
  endif()
  set(last "${line}")
endforeach()
if(expecting)
  message(FATAL_ERROR "the bridge's message is missing at the end")
endif()
if(NOT last MATCHES "^[1-9][0-9]* passed, 0 failed$")
  message(FATAL_ERROR "last line: ${last}")
endif()
