# Build-time options for CI on few cores; they change how long a build takes, never what it
# builds.
#
# TOVI_PCH: precompiled headers. Nearly every file of ours reaches nlohmann/json through the
# scene and asset headers, and every test file reaches gtest and gmock; parsing those once
# per target instead of once per file saves a good part of each test file's compile time.
# Off by default so that the everyday builds still catch a file that forgets one of these
# includes.
option(TOVI_PCH "Precompile the heavy third-party and standard headers (CI builds)" OFF)

set(TOVI_PCH_COMMON
  <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
  <functional> <map> <memory> <optional> <sstream> <string> <string_view> <unordered_map>
  <utility> <vector> <nlohmann/json.hpp>)
set(TOVI_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)

# Called once the whole tree is configured. Test programs (those linking gtest) get the common
# set and the test framework. Libraries and programs get the common set only with clang: g++
# spends its time in optimising them, not parsing, so it gains little there, and g++ 12 warns
# falsely (-Wstringop-overflow, -overread, -Warray-bounds inside std::string) once <string> comes from a
# precompiled header; in test programs those two stay quiet. A target opts out with the
# property TOVI_NO_PCH.
function(tovi_apply_pch_in dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(opt_out ${target} TOVI_NO_PCH)
    if(opt_out)
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links MATCHES "GTest::")
      target_precompile_headers(${target} PRIVATE ${TOVI_PCH_COMMON} ${TOVI_PCH_TESTS})
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
      endif()
    elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_precompile_headers(${target} PRIVATE ${TOVI_PCH_COMMON})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tovi_apply_pch_in("${sub}")
  endforeach()
endfunction()

function(tovi_apply_pch)
  if(TOVI_PCH)
    tovi_apply_pch_in("${CMAKE_SOURCE_DIR}")
  endif()
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tovi_apply_pch)
