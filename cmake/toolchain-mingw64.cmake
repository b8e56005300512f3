# Cross-building the Windows x86-64 console program with mingw-w64 on Debian.
# POMLY_WIN_PREFIX is the prefix of the libraries built for Windows by
# scripts/setup-windows (which prints it). Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(POMLY_WIN_HOST x86_64-w64-mingw32)
# The posix thread model: std::thread, std::mutex and std::jthread need it.
set(CMAKE_C_COMPILER ${POMLY_WIN_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${POMLY_WIN_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${POMLY_WIN_HOST}-windres)

set(POMLY_WIN_PREFIX "$ENV{POMLY_WIN_PREFIX}" CACHE PATH "Libraries built for Windows")
if(NOT POMLY_WIN_PREFIX)
  message(FATAL_ERROR "set POMLY_WIN_PREFIX to the prefix printed by scripts/setup-windows")
endif()
# Try-compiles see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES POMLY_WIN_PREFIX)

# Headers and libraries come from the toolchain's root and the prefix only,
# never from the build machine's /usr/include.
set(CMAKE_FIND_ROOT_PATH /usr/${POMLY_WIN_HOST} ${POMLY_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${POMLY_WIN_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} "${POMLY_WIN_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# ctest and gtest_discover_tests run the .exe files under Wine.
find_program(POMLY_WINE wine PATHS /usr/bin /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${POMLY_WINE})

# Every program is one file: the C++ runtime, winpthreads and the libraries
# are linked in, so nothing has to be found beside the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The prefix's headers are found without naming them, like /usr/include on
# Linux: fmt, which every component uses, comes as headers only.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${POMLY_WIN_PREFIX}/include)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${POMLY_WIN_PREFIX}/include)

# -O2, as the Linux build has it: at -O3 this g++ 12 warns falsely
# (-Wrestrict) inside its own std::string code (GCC bug 105329), which
# -Werror turns into failures.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of Release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of Release builds")
