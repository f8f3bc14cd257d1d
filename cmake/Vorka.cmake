# vorka_expand(<out-var> [PLAIN] [NASM_LABELS] <file.A>...)
#
# Adds a custom command for each x.A that runs vorka on it where it is and
# writes x.ASM into the matching build directory; <out-var> is set to the list
# of the .ASM paths, ready to be listed as sources of a target. Each .ASM
# depends on its .A and on vorka itself, so an edited source or a rebuilt
# vorka expands it again. A run that reports problems fails the build, names
# each problem as file:line: message, and leaves no .ASM behind.
#
# When the project has NASM enabled (ASM_NASM), the outputs are NASM sources
# that name the .A's own lines (vorka --line-markers), so NASM's messages and
# the debugger point at the file being edited; problems are told in the form
# editors read (--messages=gnu); and the .A's directory is on NASM's include
# path, so that %include "defs.inc" finds the file beside the source. PLAIN
# turns markers and that message form off. NASM_LABELS gives the generated
# labels NASM's ..@ form with a prefix of the file's name (vorka
# --nasm-labels), so that they leave NASM's local labels alone and files
# assembled together do not clash.
#
# vorka is the target `vorka` when it is built in the same project, otherwise
# VORKA_EXECUTABLE (a cache entry found with find_program, which can be set
# on the command line).

include_guard(GLOBAL)

function(vorka_expand out_var)
  cmake_parse_arguments(PARSE_ARGV 1 VORKA "PLAIN;NASM_LABELS" "" "")
  set(run_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VorkaRun.cmake")
  set(options)
  set(for_nasm OFF)
  if(CMAKE_ASM_NASM_COMPILER_LOADED AND NOT VORKA_PLAIN)
    set(for_nasm ON)
    list(APPEND options --line-markers --messages=gnu)
  endif()
  if(VORKA_NASM_LABELS)
    list(APPEND options --nasm-labels)
  endif()
  string(REPLACE ";" "|" options "${options}")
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
  foreach(source IN LISTS VORKA_UNPARSED_ARGUMENTS)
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
    add_custom_command(
      OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" "-DVORKA=${program}" "-DSOURCE=${source}"
              "-DOUTPUT=${output}" "-DOPTIONS=${options}" -P "${run_script}"
      MAIN_DEPENDENCY "${source}"
      DEPENDS "${program_dependency}" "${run_script}"
      COMMENT "Expanding ${relative} with vorka"
      VERBATIM)
    if(for_nasm)
      get_filename_component(source_dir "${source}" DIRECTORY)
      # NASM joins an include directory and a file name as they are: the
      # directory needs its slash.
      set_property(SOURCE "${output}" APPEND PROPERTY INCLUDE_DIRECTORIES "${source_dir}/")
    endif()
    list(APPEND outputs "${output}")
  endforeach()
  set(${out_var} "${outputs}" PARENT_SCOPE)
endfunction()
