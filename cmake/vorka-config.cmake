# find_package(vorka) for an installed vorka: defines vorka_expand() and sets
# VORKA_EXECUTABLE to the vorka installed beside this file.
get_filename_component(_vorka_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
find_program(VORKA_EXECUTABLE vorka HINTS "${_vorka_prefix}/bin" NO_DEFAULT_PATH)
find_program(VORKA_EXECUTABLE vorka)
unset(_vorka_prefix)
include("${CMAKE_CURRENT_LIST_DIR}/Vorka.cmake")
set(vorka_FOUND TRUE)
if(NOT VORKA_EXECUTABLE AND NOT TARGET vorka)
  set(vorka_FOUND FALSE)
  set(vorka_NOT_FOUND_MESSAGE "no vorka program beside ${CMAKE_CURRENT_LIST_FILE}")
endif()
