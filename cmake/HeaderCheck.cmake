# travonix_add_header_check(<folders...> LIBS <libs...>)
# Every header outside the tests folders must compile on its own. A header that leans on an include its users happen
# to make first fails here, not in the next file that includes it in another order.
#
# A header that is the first thing a source file of this build includes is already compiled on its own there, with
# the project's warnings as errors: that compile is the check. Every other header gets a generated source that
# includes only that header, all compiled in one object library of the test build (about a second and a half of one
# core each, nearly all of it reading the standard library headers, so the check compiles only the headers nothing
# else proves). A source counts only when nothing comes before its first include: not a precompiled header, not a
# unity build's neighbours, not its own warning switches. header_check/proven_by.txt in the build folder names, for
# every header, the source that compiles it first.
#
# Call it after every folder has been added: it reads the sources of every target defined by then.
function(travonix_add_header_check)
  if(NOT TRAVONIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(globs "")
  foreach(folder IN LISTS ARG_UNPARSED_ARGUMENTS)
    list(APPEND globs "${PROJECT_SOURCE_DIR}/${folder}/*.h")
  endforeach()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}" ${globs})
  list(FILTER headers EXCLUDE REGEX "(^|/)tests/")
  list(SORT headers)

  travonix_first_includes(first_includes)
  set(sources "")
  set(proven_by "")
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER "${header}" key)
    if(DEFINED first_includes_${key})
      string(APPEND proven_by "${header} ${first_includes_${key}}\n")
      continue()
    endif()
    string(APPEND proven_by "${header} header_check/${header}.cpp\n")
    set(source "${CMAKE_BINARY_DIR}/header_check/${header}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${header}\"\n" @ONLY)
    list(APPEND sources "${source}")
  endforeach()
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/header_check/proven_by.txt" CONTENT "${proven_by}" @ONLY)

  # An empty object library is refused, so the target always has one source.
  set(anchor "${CMAKE_BINARY_DIR}/header_check/header_check.cpp")
  file(CONFIGURE OUTPUT "${anchor}" CONTENT "// Every header compiles on its own: see header_check/proven_by.txt.\n"
       @ONLY)
  add_library(header_check OBJECT ${anchor} ${sources})
  # Compiled to (nearly empty) objects rather than syntax-only, so that the build tracks each one's dependencies and
  # rebuilds only what a changed header touches; nothing links or runs them, so the sanitizers are left out.
  get_target_property(options header_check COMPILE_OPTIONS)
  list(FILTER options EXCLUDE REGEX "sanitize")
  set_property(TARGET header_check PROPERTY COMPILE_OPTIONS ${options} -O0)
  target_link_libraries(header_check PRIVATE ${ARG_LIBS})
endfunction()

# travonix_first_includes(<prefix>)
# Sets <prefix>_<header as a C identifier> to the source file that includes that header before anything else, for
# every C++ source of a target the default build compiles with the project's own flags alone.
function(travonix_first_includes prefix)
  # The warning switches every target shares are the header check's own too.
  get_property(shared_options DIRECTORY "${PROJECT_SOURCE_DIR}" PROPERTY COMPILE_OPTIONS)
  set(pending "${PROJECT_SOURCE_DIR}")
  set(targets "")
  while(pending)
    list(POP_FRONT pending directory)
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    get_property(directory_targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND pending ${subdirectories})
    list(APPEND targets ${directory_targets})
  endwhile()

  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(pch ${target} PRECOMPILE_HEADERS)
    get_target_property(pch_from ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(options ${target} COMPILE_OPTIONS)
    list(REMOVE_ITEM options ${shared_options})
    if(excluded OR unity OR pch OR pch_from OR options MATCHES "(^|;)(-w|-Wno-[^;]*|-include[^;]*)(;|$)")
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(target_sources ${target} SOURCES)
    foreach(source IN LISTS target_sources)
      if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE)
      get_source_file_property(source_options "${source}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      get_source_file_property(source_flags "${source}" TARGET_DIRECTORY ${target} COMPILE_FLAGS)
      if(source_options OR source_flags OR NOT EXISTS "${source}")
        continue()
      endif()
      travonix_first_include("${source}" header)
      if(NOT header)
        continue()
      endif()
      string(MAKE_C_IDENTIFIER "${header}" key)
      if(NOT DEFINED ${prefix}_${key})
        file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${source}")
        set(${prefix}_${key} "${shown}" PARENT_SCOPE)
        set(${prefix}_${key} "${shown}")
      endif()
    endforeach()
  endforeach()
endfunction()

# travonix_first_include(<source> <variable>)
# Sets <variable> to the header (relative to the top of the tree) that <source> includes before any other line of
# code, or to an empty string when something else comes first. Comments and blank lines may precede it.
function(travonix_first_include source variable)
  set(${variable} "" PARENT_SCOPE)
  file(READ "${source}" text LIMIT 8192)
  while(TRUE)
    if(text MATCHES "^[ \t\r\n]*//[^\n]*(.*)$")
      set(text "${CMAKE_MATCH_1}")
    elseif(text MATCHES "^[ \t\r\n]*/\\*([^*]|\\*+[^*/])*\\*+/(.*)$")
      set(text "${CMAKE_MATCH_2}")
    else()
      break()
    endif()
  endwhile()
  if(NOT text MATCHES "^[ \t\r\n]*#[ \t]*include[ \t]*\"([^\"]+)\"")
    return()
  endif()
  set(written "${CMAKE_MATCH_1}")
  # Includes are written from the top of the tree; one written beside its source resolves there first, as the
  # compiler resolves it.
  cmake_path(GET source PARENT_PATH folder)
  if(EXISTS "${folder}/${written}")
    set(header "${folder}/${written}")
  elseif(EXISTS "${PROJECT_SOURCE_DIR}/${written}")
    set(header "${PROJECT_SOURCE_DIR}/${written}")
  else()
    return()
  endif()
  cmake_path(NORMAL_PATH header)
  file(RELATIVE_PATH header "${PROJECT_SOURCE_DIR}" "${header}")
  set(${variable} "${header}" PARENT_SCOPE)
endfunction()
