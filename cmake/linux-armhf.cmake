# Cross-compiling sondar-cli for 32-bit ARM Linux with hardware floating point
# (Debian's armhf: ARMv7-A, Thumb-2, VFPv3-D16) with Debian's cross compiler.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# Its programs run here under qemu-user, invoked directly (no binfmt registration).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
# GCC notes at every vector of 64-bit values that their passing changed in
# GCC 7.1; nothing here links against code built before then.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
