# The warnings every part of the build is compiled with, the option that
# turns them into errors, and the hardening Debian builds its own packages
# with (dpkg-buildflags with hardening=+all), with stack-clash and
# control-flow protection where the compiler has them.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

option(VELMORAN_WERROR "Treat every compiler warning as an error" OFF)
option(VELMORAN_HARDENING
       "Build with Debian's hardening: stack protector, fortified calls, full RELRO, PIE" ON)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(VELMORAN_WERROR)
  add_compile_options(-Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # The false -Wrestrict of GCC 12's std::string, silenced in that header only.
  add_compile_options("SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/gcc12_string.h")
endif()

if(VELMORAN_HARDENING)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # The checked forms of the C library's calls need the optimiser (glibc
  # warns without it). Another level already set on the command line, or
  # by the compiler itself, gives way to this one.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  # Control-flow protection is -fcf-protection on x86 and branch protection
  # on 64-bit ARM: each compiler takes the one it has.
  foreach(flag -fstack-clash-protection -fcf-protection -mbranch-protection=standard)
    string(MAKE_C_IDENTIFIER "VELMORAN_HAS${flag}" result)
    check_cxx_compiler_flag(${flag} ${result})
    if(${result})
      add_compile_options(${flag})
    endif()
  endforeach()
  add_link_options(-Wl,-z,relro,-z,now)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
