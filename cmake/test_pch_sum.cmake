# cmake -DCXX=<compiler> -DSTD=<standard> -DHEADER=<cmake_pch.hxx> -DSUM=<file> -P test_pch_sum.cmake
# Writes SUM, the checksum the compiler cache hashes in place of the
# precompiled header: the compiler's version and the headers' text as
# preprocessed, without line markers, so no folder of this build enters it.
execute_process(COMMAND ${CXX} --version OUTPUT_VARIABLE version COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CXX} -std=c++${STD} -E -P -x c++ ${HEADER}
                OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
string(SHA256 sum "${version}${text}")
file(WRITE ${SUM}.new "${sum}\n")
file(COPY_FILE ${SUM}.new ${SUM} ONLY_IF_DIFFERENT)
file(REMOVE ${SUM}.new)
