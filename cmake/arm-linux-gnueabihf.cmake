# Cross-building for 32-bit ARM Linux with hardware floating point (Debian armhf: Raspberry
# Pi OS 32-bit, on the older and smaller boards) with Debian's g++-arm-linux-gnueabihf:
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(vorlan_triplet arm-linux-gnueabihf)
set(vorlan_qemu qemu-arm)
set(vorlan_qemu_cpu cortex-a7)  # the first Pi 2's, the oldest ARMv7 Pi
set(vorlan_deb_arch armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
