# Fails when a module reaches the system itself: outside src/platform/ and the
# bridge, a file of src/ may include only the standard library
# (<name> without an extension), Boost, nlohmann/json and xxHash, and never an
# adapter's own header (platform/windows/, platform/posix/). The system's
# headers sit on the compiler's own search path, so no include folder can hide
# them; this scan does.
#   cmake -DSOURCE_DIR=... -DSTAMP=... -P check_includes.cmake
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
list(FILTER files EXCLUDE REGEX "^src/(platform|bridge)/")
set(faults "")
foreach(f ${files})
  file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "include[ \t]*<([^>]+)>")
      set(header ${CMAKE_MATCH_1})
      if(NOT header MATCHES "^[a-z_]+$" AND NOT header MATCHES "^(boost|nlohmann)/" AND NOT header STREQUAL "xxhash.h")
        string(APPEND faults "${f}: includes the system header <${header}>; reach the system through a port in src/platform/\n")
      endif()
    elseif(line MATCHES "include[ \t]*\"(platform/(windows|posix)/[^\"]+)\"")
      string(APPEND faults "${f}: includes the adapter header \"${CMAKE_MATCH_1}\"; use the port in src/platform/\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "A module reaches the system directly:\n${faults}")
endif()
file(TOUCH ${STAMP})
