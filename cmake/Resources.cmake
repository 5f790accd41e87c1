# String tables and version blocks compiled into a module.
#
#   tolvex_add_resources(<target> <strings.txt> [VERSION a.b.c.d] [PRODUCT "name"]
#                        [COMPANY "name"] [DESCRIPTION "text"] [INCLUDE more.txt ...])
#
# Generates <target>_resources.cpp at build time from the resource source and
# adds it to the target; the generated code registers the table with the
# platform layer when the module loads and removes it when it unloads.
# Resource source: one `id "text"` per line (decimal id, C escapes \" \\ \n \t
# \r \xHH); lines starting with '#' and blank lines are ignored. A malformed
# line fails the build with its file and line number.
# Call it in the folder that creates the target.

if(NOT TARGET tolvex-rescomp)
  add_executable(tolvex-rescomp ${CMAKE_CURRENT_LIST_DIR}/../platform/module/rescomp/rescomp.cpp)
endif()

function(tolvex_add_resources target source)
  cmake_parse_arguments(R "" "VERSION;PRODUCT;COMPANY;DESCRIPTION" "INCLUDE" ${ARGN})
  if(R_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tolvex_add_resources(${target}): unexpected arguments: ${R_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "tolvex_add_resources: ${target} is not a target")
  endif()
  get_filename_component(src "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT EXISTS "${src}")
    message(FATAL_ERROR "tolvex_add_resources(${target}): ${src} does not exist")
  endif()

  set(args)
  if(DEFINED R_VERSION)
    if(NOT R_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
      message(FATAL_ERROR "tolvex_add_resources(${target}): VERSION must look like 1.0.0.1, got '${R_VERSION}'")
    endif()
    list(APPEND args --version "${R_VERSION}")
  endif()
  if(DEFINED R_PRODUCT)
    list(APPEND args --product "${R_PRODUCT}")
  endif()
  if(DEFINED R_COMPANY)
    list(APPEND args --company "${R_COMPANY}")
  endif()
  if(DEFINED R_DESCRIPTION)
    list(APPEND args --description "${R_DESCRIPTION}")
  endif()

  # More sources in the same table (ids must stay unique across all of them).
  set(sources "${src}")
  foreach(more IN LISTS R_INCLUDE)
    get_filename_component(more_abs "${more}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND args --include "${more_abs}")
    list(APPEND sources "${more_abs}")
  endforeach()

  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND tolvex-rescomp "${src}" "${out}" ${args}
    DEPENDS ${sources} tolvex-rescomp
    COMMENT "Compiling resources of ${target}"
    VERBATIM)
  # A table needs none of the test binaries' precompiled header.
  set_source_files_properties("${out}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE "${out}")
  target_link_libraries(${target} PRIVATE tolvex_platform)
endfunction()
