# Cross build for the carrier's processor: PowerPC e500mc, 32-bit, big-endian,
# with Debian's powerpc-linux-gnu toolchain. The programs run on the carrier,
# or here under user-mode emulation:
#   qemu-ppc -cpu e500mc -L /usr/powerpc-linux-gnu <program>
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(CMAKE_C_COMPILER   powerpc-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc-linux-gnu-g++)
set(CMAKE_C_FLAGS_INIT   "-mcpu=e500mc")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=e500mc")

# Tests built for the carrier run here under user-mode emulation.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc -cpu e500mc -L /usr/powerpc-linux-gnu)

set(CMAKE_FIND_ROOT_PATH /usr/powerpc-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
