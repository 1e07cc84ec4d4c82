# Fails unless every .dll and .exe in DIR imports only allowed DLLs.
#
#   cmake -DDIR=<bin> -DOBJDUMP=<objdump> "-DALLOWED=<a.dll;b.dll>" -P CheckImports.cmake
#
# Windows compares DLL names without regard to case, and so does this check.
cmake_minimum_required(VERSION 3.25)

foreach(var DIR OBJDUMP ALLOWED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckImports.cmake: ${var} is not set")
  endif()
endforeach()

string(TOLOWER "${ALLOWED}" allowed)
file(GLOB modules LIST_DIRECTORIES false ${DIR}/*.dll ${DIR}/*.exe)
list(FILTER modules INCLUDE REGEX "\\.(dll|exe)$")
if(NOT modules)
  message(FATAL_ERROR "no .dll or .exe in ${DIR}: nothing was built?")
endif()

set(failures "")
set(checked 0)
foreach(module IN LISTS modules)
  execute_process(COMMAND ${OBJDUMP} -p ${module}
    OUTPUT_VARIABLE dump ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(APPEND failures "  ${module}: objdump failed: ${err}\n")
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
  get_filename_component(name ${module} NAME)
  set(imports "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    list(APPEND imports ${dll})
    string(TOLOWER "${dll}" lower)
    if(NOT lower IN_LIST allowed)
      string(APPEND failures "  ${name} imports ${dll}\n")
    endif()
  endforeach()
  list(JOIN imports ", " shown)
  message(STATUS "${name}: ${shown}")
  math(EXPR checked "${checked} + 1")
endforeach()

if(failures)
  message(FATAL_ERROR "DLLs outside the allow-list are imported:\n${failures}")
endif()
message(STATUS "${checked} modules import only allowed DLLs")
