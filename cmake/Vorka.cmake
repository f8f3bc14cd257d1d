# vorka_expand(<out-var> <file.A>...)
#
# Adds a custom command for each x.A that copies it into the matching build
# directory and runs vorka there, giving x.ASM beside the copy; <out-var> is set
# to the list of the .ASM paths, ready to be listed as sources of a target.
# Each .ASM depends on its .A and on vorka itself, so an edited source or a
# rebuilt vorka expands it again. A run that reports problems fails the build,
# names each problem as file:line: message, and leaves no .ASM behind.
#
# vorka is the target `vorka` when it is built in the same project, otherwise
# VORKA_EXECUTABLE (a cache entry found with find_program, which can be set
# on the command line).

include_guard(GLOBAL)

function(vorka_expand out_var)
  set(run_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VorkaRun.cmake")
  if(TARGET vorka)
    set(program "$<TARGET_FILE:vorka>")
    set(program_dependency vorka)
  else()
    find_program(VORKA_EXECUTABLE vorka
      HINTS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../../bin"
      DOC "The vorka preprocessor")
    if(NOT VORKA_EXECUTABLE)
      message(FATAL_ERROR "vorka_expand: vorka not found; set VORKA_EXECUTABLE")
    endif()
    set(program "${VORKA_EXECUTABLE}")
    set(program_dependency "${VORKA_EXECUTABLE}")
  endif()

  set(outputs)
  foreach(source IN LISTS ARGN)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(name "${source}" NAME)
    if(NOT name MATCHES "^(.+)\\.A$")
      message(FATAL_ERROR "vorka_expand: ${source} does not end in .A")
    endif()
    set(base "${CMAKE_MATCH_1}")
    # Keep the source tree's layout so that a/x.A and b/x.A do not collide.
    file(RELATIVE_PATH relative "${CMAKE_CURRENT_SOURCE_DIR}" "${source}")
    get_filename_component(relative_dir "${relative}" DIRECTORY)
    if(relative MATCHES "^\\.\\./" OR IS_ABSOLUTE "${relative}")
      set(relative_dir "")
    endif()
    set(work_dir "${CMAKE_CURRENT_BINARY_DIR}")
    if(relative_dir)
      string(APPEND work_dir "/${relative_dir}")
    endif()
    set(output "${work_dir}/${base}.ASM")
    # In an in-source build the copy is the source itself: never a byproduct
    # that a clean would delete.
    set(copy "${work_dir}/${base}.A")
    if(copy STREQUAL source)
      set(byproducts)
    else()
      set(byproducts BYPRODUCTS "${copy}")
    endif()
    add_custom_command(
      OUTPUT "${output}"
      ${byproducts}
      COMMAND "${CMAKE_COMMAND}" "-DVORKA=${program}" "-DSOURCE=${source}"
              "-DWORK_DIR=${work_dir}" "-DBASE=${base}" -P "${run_script}"
      MAIN_DEPENDENCY "${source}"
      DEPENDS "${program_dependency}" "${run_script}"
      COMMENT "Expanding ${relative} with vorka"
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  set(${out_var} "${outputs}" PARENT_SCOPE)
endfunction()
