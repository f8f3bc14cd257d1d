# `cpack -G DEB` in the build tree makes vorka_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME vorka)
set(CPACK_PACKAGE_VENDOR "vorka developers")
set(CPACK_PACKAGE_CONTACT "vorka developers <vorka@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "preprocessor for structured control flow in 8086 assembly source")
set(CPACK_PACKAGE_DESCRIPTION
    "vorka rewrites .IF/.ELSEIF/.ELSE/.ENDIF, .WHILE/.REPEAT/.LOOP loops, .BREAK,
.CNTNU and .SWITCH/.CASE/.DEFAULT/.SWEND into plain labels, compares and jumps.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# dpkg-shlibdeps names the exact libraries when it is there; otherwise the
# C and C++ runtimes that every g++ build needs.
find_program(VORKA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VORKA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
