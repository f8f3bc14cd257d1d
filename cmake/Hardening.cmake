# Hardening of the shipped program on Linux with GCC or Clang, as Debian
# builds its packages: a stack protector, relocations made read-only and
# bound at start-up, a position-independent executable, and, in the
# optimised configurations (it needs the optimiser), checked buffer
# functions (_FORTIFY_SOURCE). Sanitizer builds (VORKA_SANITIZE) bring their
# own checks and are left alone.

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

# vorka_harden(<target>...): the program and the libraries it is made of.
function(vorka_harden)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
     OR VORKA_SANITIZE)
    return()
  endif()
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  foreach(target IN LISTS ARGN)
    set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE -fstack-protector-strong
      "$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE "LINKER:-z,relro,-z,now")
    endif()
  endforeach()
endfunction()
