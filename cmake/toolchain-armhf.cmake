# SPDX-License-Identifier: Apache-2.0
# ARMv7 camera target (Hi3516A family, Cortex-A7 with NEON and hard float)
# with Debian's cross compiler. TinyXML and GoogleTest come from Debian
# multiarch (libtinyxml-dev:armhf, libgtest-dev:armhf); programs run under
# qemu-user. Use:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(SENSOR_ARMHF_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${SENSOR_ARMHF_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SENSOR_ARMHF_TRIPLET}-g++)
# Multiarch: libraries in /usr/lib/arm-linux-gnueabihf, headers in /usr/include.
set(CMAKE_LIBRARY_ARCHITECTURE ${SENSOR_ARMHF_TRIPLET})

set(SENSOR_ARMHF_FLAGS "-march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard -mtune=cortex-a7")
set(CMAKE_C_FLAGS_INIT "${SENSOR_ARMHF_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${SENSOR_ARMHF_FLAGS}")

# "-L /": the loader and the C library then both come from the armhf
# multiarch packages. With -L /usr/arm-linux-gnueabihf they come from two
# different builds and threaded programs crash.
set(CMAKE_CROSSCOMPILING_EMULATOR "qemu-arm;-L;/")

# pkg-config (FindOpenSSL asks it first) reads the target's .pc files: the
# host's would hand the x86-64 libcrypto to the armhf link.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${SENSOR_ARMHF_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})

# Tools of the host, libraries and headers of the target only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
