# Toolchain of the camera: 32-bit little-endian MIPS Linux, Debian's cross
# compiler (g++-mipsel-linux-gnu). Configure with
#   cmake -S . -B build-camera -G Ninja -DCAMD_PLATFORM=camera \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mipsel-linux-gnu.cmake
# Programs built with it run on the PC under qemu-user (Debian qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(CMAKE_LIBRARY_ARCHITECTURE mipsel-linux-gnu)
set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/mipsel-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and add_custom_command run the camera's programs through the emulator;
# -L names where the camera's C and C++ libraries are.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mipsel -L /usr/mipsel-linux-gnu)

# pkg-config: the camera's own builds of a library come first; Debian keeps
# library headers architecture-independent in /usr/include, which the cross
# compiler searches last, so the PC's package descriptions serve to compile
# against a library whose camera build is not installed (not to link it).
set(ENV{PKG_CONFIG_LIBDIR}
    "/usr/lib/mipsel-linux-gnu/pkgconfig:/usr/share/pkgconfig:/usr/lib/x86_64-linux-gnu/pkgconfig")
