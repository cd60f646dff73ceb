# How a 32-bit ARM program of this project runs on the build machine: qemu-arm with the
# cross C library. LD_LIBRARY_PATH: the loader of the cross package and libc6:armhf can
# differ in version; threads crash unless both come from one place.
set(QV_ARM_EMULATOR_CMD /usr/bin/qemu-arm -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib -L /usr/arm-linux-gnueabihf)
