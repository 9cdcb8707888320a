# Cross build for 64-bit ARM Linux on a Debian x86-64 machine: Debian's
# cross compiler (g++-aarch64-linux-gnu) and the arm64 packages of the
# libraries, installed side by side with the machine's own through multiarch
# (dpkg --add-architecture arm64; scripts/install-deps.sh cross does both).
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Programs of the build (its tests, the helper that writes the LV2 bundle's
# Turtle files) run under qemu-aarch64 in user mode, which needs no
# binfmt_misc registration.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch: the arm64 libraries live in /usr/lib/aarch64-linux-gnu, their
# headers in /usr/include beside the machine's own.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64 packages")

# The loader and the C and C++ runtimes all come from the arm64 multiarch
# packages (libc6:arm64, libstdc++6:arm64) under the machine's root, the
# same versions the libraries were built against.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)

# Never pick up the machine's own x86-64 libraries or packages.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
