# What the zig toolchains share: the compilers for VR_ZIG_TARGET and zig's
# own archiver, all through cmake/zig-tool.
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/${VR_ZIG_TARGET}-c++)
set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/${VR_ZIG_TARGET}-cc)
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/zig-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/zig-ranlib CACHE FILEPATH "")
