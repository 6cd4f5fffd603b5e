# Cross build for the device's 32-bit ARM (hard-float EABI) with Debian's cross compiler, against
# the armhf multiarch packages installed beside the host's own (dpkg --add-architecture armhf).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# The device's C library reads directories with 64-bit offsets; glibc's 32-bit default does not,
# and its readdir fails with EOVERFLOW on ext4, whose directory offsets are 64-bit hashes.
set(CMAKE_C_FLAGS_INIT -D_FILE_OFFSET_BITS=64)
# GCC notes on many standard-library calls that their parameter passing changed in GCC 7.1;
# everything here is built with one compiler, so the notes only bury the build's real output.
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -Wno-psabi")

# The armhf libraries and headers live in the host's tree under their multiarch folders, so the
# host root is searched for them; programs (javac, sh) stay the host's.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/include/x86_64-linux-gnu
    /usr/lib/x86_64-linux-gnu/cmake)
# pkg-config (FindCURL asks it) reads the armhf package descriptions only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)

# ctest runs the test programs through the emulator; programs they start in turn need the
# emulator registered with binfmt_misc (scripts/setup does that).
find_program(KIRO_QEMU_ARM NAMES qemu-arm-static qemu-arm)
if(KIRO_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KIRO_QEMU_ARM})
endif()
