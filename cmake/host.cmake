set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(F4_IMAGE_DIR ${CMAKE_BINARY_DIR}/images)

include(ExternalProject)
ExternalProject_Add(firmware
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/firmware
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS
    -DF4_FIRMWARE=ON
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/rules/stm32f4-arm-none-eabi-gcc/toolchain.cmake
    -DCMAKE_BUILD_TYPE=MinSizeRel
    -DF4_IMAGE_DIR=${F4_IMAGE_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

enable_testing()
add_subdirectory(sim)

# Host-side artefacts of the examples (sample card images), before the tests
# and the bench that read them.
include(${CMAKE_SOURCE_DIR}/examples/STM32F4Discovery/memcard/card.cmake)

add_subdirectory(tests)

# The footprint and speed table: bin/f4bench (make bench).
add_subdirectory(bench)
