# What the packages hold besides the program, the manual page and the CMake
# helper, and how CPack makes them:
#   Linux:   `cpack -G DEB` in the build tree makes vorka_<version>_<arch>.deb,
#            laid out as Debian policy asks (lintian-clean).
#   Windows: `cpack` (ZIP) makes vorka-<version>-win64.zip: bin/vorka.exe,
#            the manual as text (and HTML where groff can make it), README,
#            LICENSE and the examples.

set(VORKA_CONTACT "The vorka developers <vorka@vorka.dev>")
set(VORKA_SUMMARY "preprocessor for structured control flow in 8086 assembly")
# Wrapped by hand: each line goes into the package's control data as it is,
# and none may start with a dot (a line " ." separates paragraphs there).
set(VORKA_DESCRIPTION
"vorka rewrites assembly source written with structured directives into plain
8086 assembly: if-chains (.IF, .ELSEIF, .ELSE, .ENDIF), three loop forms
(.WHILE, .REPEAT and .LOOP, closed by .WEND, .UNTIL or .LEND) with .BREAK
and .CNTNU, and switches (.SWITCH, .CASE, .DEFAULT, .SWEND). Each directive
becomes a comment followed by the labels, compares and jumps that carry it
out; every other line passes through unchanged.

The output suits MASM- and TASM-style assemblers, NASM, YASM and FASM. The
package also holds a CMake helper, vorka_expand(), for projects that expand
their sources as they build.")

find_program(VORKA_GZIP gzip)
mark_as_advanced(VORKA_GZIP)
set(_vorka_packaging_dir "${PROJECT_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${_vorka_packaging_dir}")

if(WIN32)
  # Everything a Windows user opens beside bin\vorka.exe, at the top of the
  # zip: names with extensions, so that a double click opens them.
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION .)
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)
  install(FILES "${PROJECT_SOURCE_DIR}/CHANGELOG.md" DESTINATION .)
  set(_vorka_docs_dir .)
  set(_vorka_examples_dir examples)
else()
  set(_vorka_docs_dir share/doc/vorka)
  set(_vorka_examples_dir share/doc/vorka/examples)
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION ${_vorka_docs_dir})

  # /usr/share/doc/vorka/copyright in the machine-readable format, its
  # licence text taken from LICENSE.
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" _vorka_license)
  string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" _vorka_license "${_vorka_license}")
  string(STRIP "${_vorka_license}" _vorka_license)
  string(REGEX REPLACE "\n\n" "\n.\n" _vorka_license "${_vorka_license}")
  string(REGEX REPLACE "\n" "\n " _vorka_license "${_vorka_license}")
  file(WRITE "${_vorka_packaging_dir}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: vorka
Upstream-Contact: ${VORKA_CONTACT}

Files: *
Copyright: 2026 The vorka developers
License: MIT

License: MIT
 ${_vorka_license}
")
  install(FILES "${_vorka_packaging_dir}/copyright" DESTINATION ${_vorka_docs_dir})

  # changelog.gz: CHANGELOG.md in the Debian changelog format, which is what
  # dpkg and lintian read there; compressed as Debian policy asks (-n: no
  # name or time stamp inside, so the same source gives the same bytes).
  set(_vorka_changelog "${_vorka_packaging_dir}/changelog")
  add_custom_command(OUTPUT "${_vorka_changelog}"
    COMMAND "${CMAKE_COMMAND}" "-DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md"
            "-DOUTPUT=${_vorka_changelog}" -DPACKAGE=vorka "-DMAINTAINER=${VORKA_CONTACT}"
            "-DDATE=${VORKA_RELEASE_DATE}" -P "${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake"
    COMMENT "Writing the changelog in Debian's format"
    VERBATIM)
  if(VORKA_GZIP)
    add_custom_command(OUTPUT "${_vorka_changelog}.gz"
      COMMAND "${VORKA_GZIP}" -9nkf "${_vorka_changelog}"
      DEPENDS "${_vorka_changelog}"
      VERBATIM)
    set(_vorka_changelog "${_vorka_changelog}.gz")
  endif()
  add_custom_target(vorka_changelog ALL DEPENDS "${_vorka_changelog}")
  install(FILES "${_vorka_changelog}" DESTINATION ${_vorka_docs_dir})

  # The lintian tags the package is known to give, each with its reason.
  install(FILES "${PROJECT_SOURCE_DIR}/release/debian/lintian-overrides"
    DESTINATION share/lintian/overrides RENAME vorka)
endif()

# The examples as they are in the tree (not the .ASM that the README's first
# command leaves beside demo.A).
install(FILES "${PROJECT_SOURCE_DIR}/examples/demo.A" DESTINATION ${_vorka_examples_dir})
install(FILES
  "${PROJECT_SOURCE_DIR}/examples/nasm-project/CMakeLists.txt"
  "${PROJECT_SOURCE_DIR}/examples/nasm-project/countdown.A"
  DESTINATION ${_vorka_examples_dir}/nasm-project)

set(CPACK_PACKAGE_NAME vorka)
set(CPACK_PACKAGE_VENDOR "The vorka developers")
set(CPACK_PACKAGE_CONTACT "${VORKA_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VORKA_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION "${VORKA_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "vorka-${PROJECT_VERSION}-win64")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORKA_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Directories 0755 and files 0644 or 0755, as lintian expects.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  # The C++ runtime is linked in (-static-libstdc++ -static-libgcc): the C
  # library is all the program needs. dpkg-shlibdeps names its version where
  # it can read the binary; a cross build states it.
  find_program(VORKA_DPKG_SHLIBDEPS dpkg-shlibdeps)
  mark_as_advanced(VORKA_DPKG_SHLIBDEPS)
  if(VORKA_DPKG_SHLIBDEPS AND NOT CMAKE_CROSSCOMPILING)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  endif()
  # A cross build packs for its target, not for the machine it runs on.
  if(CMAKE_CROSSCOMPILING)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    endif()
  endif()
endif()
include(CPack)
