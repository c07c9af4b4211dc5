set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

include(${CMAKE_SOURCE_DIR}/rules/stm32f4-arm-none-eabi-gcc/firmware_image.cmake)

set(F4_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/lib/src/stm32f4/CPU/stm32f4xxxG/stm32f4xxxG_flash.ld)

add_library(f4_headers INTERFACE)
target_include_directories(f4_headers INTERFACE
  ${CMAKE_SOURCE_DIR}/lib/includes
  ${CMAKE_SOURCE_DIR}/lib/includes/STM32F4)
target_compile_options(f4_headers INTERFACE -Wall -Wextra)

# The support library as memcard and blink link it, every part whole and in
# this order; an image adds the board support's build (and the MBR reader).
add_library(f4_support INTERFACE)
foreach(part IN ITEMS f4_startup f4_system f4_stdperiph f4_fs f4_syscalls f4_gpio f4_uart)
  target_link_libraries(f4_support INTERFACE ${part})
  target_sources(f4_support INTERFACE $<TARGET_OBJECTS:${part}>)
endforeach()

# Every C and C++ object carries machine code and the compiler's intermediate
# form (fat LTO objects): an image links one or the other, by
# add_firmware_image's LTO option. Loops stay loops rather than calls of
# memset or memcpy, which an image may otherwise not need at all.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-flto;-ffat-lto-objects;-fno-tree-loop-distribute-patterns>")

# Libraries first, images last.
set(F4_FIRMWARE_DIRS
  lib/src/stm32f4/CPU
  lib/src/stm32f4/CPU/stm32f4xxxG
  lib/src/stm32f4/StdPeriph
  lib/src/stm32f4/GPIO
  lib/src/stm32f4/UART
  lib/src/common/FILE_SYSTEM/MBR
  rules/stm32f4-arm-none-eabi-gcc
  bsp/src/STM32F4Discovery
  examples/STM32F4Discovery/memcard
  examples/STM32F4Discovery/blink
  examples/STM32F4Discovery/buspulse
  tests/firmware)
foreach(dir IN LISTS F4_FIRMWARE_DIRS)
  add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
endforeach()
