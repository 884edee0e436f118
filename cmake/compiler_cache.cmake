# Compiles through ccache where it is installed (scripts/setup.sh installs
# it), so that the test command's three builds (plain, sanitizers, arm64)
# and the package build reuse what an earlier build compiled, from any
# checkout of the sources: paths are taken relative to the source folder
# and the build folder's name is left out of the key. -DVELMORAN_CCACHE=OFF
# compiles directly.
option(VELMORAN_CCACHE "Compile through ccache where it is installed" ON)
if(VELMORAN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(VELMORAN_CCACHE_PROGRAM ccache)
  if(VELMORAN_CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${VELMORAN_CCACHE_PROGRAM})
  endif()
endif()
