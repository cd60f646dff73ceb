# Cross build for the recorder's 32-bit ARM (hi3536 family), tests run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# LD_LIBRARY_PATH: the loader of the cross package and libc6:armhf can differ in version;
# threads crash unless both come from one place.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-E;LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib;-L;/usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
