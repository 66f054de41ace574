# Cross-building for 64-bit ARM Linux (Debian arm64: Raspberry Pi OS on the Pi 3, 4 and 5)
# with Debian's g++-aarch64-linux-gnu: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(vorlan_triplet aarch64-linux-gnu)
set(vorlan_qemu qemu-aarch64)
set(vorlan_qemu_cpu cortex-a53)  # the Pi 3's, the oldest 64-bit Pi
set(vorlan_deb_arch arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
