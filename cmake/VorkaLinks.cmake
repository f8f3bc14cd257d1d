# VORKA is a second name for vorka, in capitals: a link beside the
# program in the build tree, and one beside it and its manual page where
# they are installed. On a file system that ignores case (Windows; macOS by
# default) VORKA is the same name as vorka, and making the link there would
# replace the program with a link to itself. So each place is tested first,
# with a file written in lower case and looked for in upper case, and the
# link is left out where the two are one; on Windows it is never made.

# True in <result> when <dir> tells upper from lower case.
function(vorka_tells_case dir result)
  file(REMOVE "${dir}/vorka-casecheck" "${dir}/VORKA-CASECHECK")
  file(WRITE "${dir}/vorka-casecheck" "")
  if(EXISTS "${dir}/VORKA-CASECHECK")
    set(${result} FALSE PARENT_SCOPE)
  else()
    set(${result} TRUE PARENT_SCOPE)
  endif()
  file(REMOVE "${dir}/vorka-casecheck")
endfunction()

# The build tree's link, made after each link of the program.
function(vorka_link_in_build_tree target link)
  if(WIN32)
    message(STATUS "${link}: no second name on Windows, whose file names ignore case")
    return()
  endif()
  vorka_tells_case("${CMAKE_CURRENT_BINARY_DIR}" tells_case)
  if(NOT tells_case)
    message(STATUS "${link}: not made, this build tree's file system ignores case")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${target}> ${link}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>)
endfunction()

# At install time: <dir>/<link> -> <file>, <dir> relative to the prefix,
# after the same test of the destination. The link goes into the install
# manifest like any installed file.
function(vorka_install_link dir file link)
  if(WIN32)
    return()
  endif()
  set(code [==[
set(_vorka_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@dir@")
file(MAKE_DIRECTORY "${_vorka_dir}")
file(REMOVE "${_vorka_dir}/vorka-casecheck" "${_vorka_dir}/VORKA-CASECHECK")
file(WRITE "${_vorka_dir}/vorka-casecheck" "")
if(EXISTS "${_vorka_dir}/VORKA-CASECHECK")
  file(REMOVE "${_vorka_dir}/vorka-casecheck")
  message(STATUS "Skipping: ${_vorka_dir}/@link@ (the file system ignores case: it would be @file@ itself)")
else()
  file(REMOVE "${_vorka_dir}/vorka-casecheck")
  message(STATUS "Installing: ${_vorka_dir}/@link@ -> @file@")
  file(CREATE_LINK "@file@" "${_vorka_dir}/@link@" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_vorka_dir}/@link@")
endif()
]==])
  string(CONFIGURE "${code}" code @ONLY)
  install(CODE "${code}")
endfunction()
