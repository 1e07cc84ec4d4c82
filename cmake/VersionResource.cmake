# Version resources for the Windows DLLs: zel_add_version_resource(<target>
# DESCRIPTION <text>) gives the target a VERSIONINFO (file and product
# version from the project's VERSION, its description, its file name), which
# Explorer's properties and installers read. Elsewhere it does nothing.
set(ZEL_VERSION_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

function(zel_add_version_resource target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  set(ZEL_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(ZEL_RC_VERSION "${PROJECT_VERSION}")
  set(ZEL_RC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(ZEL_RC_FILENAME "${target}.dll")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${ZEL_VERSION_RC_TEMPLATE} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
