# Static aarch64 Linux programs on musl, built by the pinned zig and run
# here under qemu's user-mode emulator (qemu-user-static), which every test
# and every run of the end-to-end suite starts them through.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VR_ZIG_TARGET aarch64-linux-musl)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static)
set(VR_TEST_LAUNCHER /usr/bin/qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
