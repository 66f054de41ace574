# What the Raspberry Pi toolchain files share: Debian's cross compilers for vorlan_triplet,
# the target's libraries and headers from Debian's multiarch folders (dpkg --add-architecture
# and the target's libncurses-dev and libgtest-dev), and qemu-user to run the target's
# programs on the build machine, with the target's library folder and no binfmt.
# The including file sets vorlan_triplet, vorlan_qemu (qemu-aarch64, qemu-arm), vorlan_qemu_cpu
# (the processor qemu emulates: the oldest Pi's that the package is for) and vorlan_deb_arch
# (the Debian architecture of the package).
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_C_COMPILER NAMES ${vorlan_triplet}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${vorlan_triplet}-g++ REQUIRED)
set(CMAKE_LIBRARY_ARCHITECTURE ${vorlan_triplet})

# Libraries, headers and CMake packages only from the target's folders: /usr/lib/TRIPLET and
# /usr/include/TRIPLET under the root, and the cross compiler's own /usr/TRIPLET.
set(CMAKE_FIND_ROOT_PATH / /usr/${vorlan_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config too reads the target's .pc files, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${vorlan_triplet}/pkgconfig:/usr/share/pkgconfig)

# The target's libraries are those of the multiarch packages, under /usr/lib/TRIPLET of the
# root: the cross compiler's own /usr/TRIPLET holds a libc of another build than the one the
# target's ncurses comes with, and its dynamic loader with the other libc breaks fork().
set(VORLAN_QEMU_LD_PREFIX / CACHE PATH
    "The target's library folder that qemu-user looks in first")
set(VORLAN_QEMU_CPU ${vorlan_qemu_cpu} CACHE STRING "The processor qemu-user emulates")
find_program(VORLAN_QEMU NAMES ${vorlan_qemu})
if(VORLAN_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORLAN_QEMU} -cpu ${VORLAN_QEMU_CPU} -L ${VORLAN_QEMU_LD_PREFIX})
endif()

set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${vorlan_deb_arch})
