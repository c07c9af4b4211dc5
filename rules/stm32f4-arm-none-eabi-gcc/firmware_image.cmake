# add_firmware_image(NAME
#   SOURCES ...            the program's own sources
#   LIBRARIES ...          firmware libraries (object libraries are linked whole)
#   [LINKER_SCRIPT file]   defaults to the chip's script
#   [KEEP_ALL]             no --gc-sections: every function linked stays in the image
#   [LTO])                 link-time optimisation across the program and the libraries
# Makes F4_IMAGE_DIR/NAME.elf with .map, .bin, .hex and a size report.

function(f4_add_map_output target)
  target_link_options(${target} PRIVATE "-Wl,-Map=${F4_IMAGE_DIR}/${target}.map")
endfunction()

function(f4_add_bin_hex_output target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${F4_IMAGE_DIR}/${target}.bin
    COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:${target}> ${F4_IMAGE_DIR}/${target}.hex
    VERBATIM)
endfunction()

function(f4_add_size_report target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_SIZE} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

function(add_firmware_image name)
  cmake_parse_arguments(IMG "KEEP_ALL;LTO" "LINKER_SCRIPT" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT IMG_LINKER_SCRIPT)
    set(IMG_LINKER_SCRIPT ${F4_LINKER_SCRIPT})
  endif()

  add_executable(${name} ${IMG_SOURCES})
  set_target_properties(${name} PROPERTIES
    SUFFIX .elf
    RUNTIME_OUTPUT_DIRECTORY ${F4_IMAGE_DIR}
    LINK_DEPENDS ${IMG_LINKER_SCRIPT})
  target_link_libraries(${name} PRIVATE f4_headers ${IMG_LIBRARIES})
  target_link_options(${name} PRIVATE "-T${IMG_LINKER_SCRIPT}")
  if(NOT IMG_KEEP_ALL)
    target_link_options(${name} PRIVATE -Wl,--gc-sections)
  endif()
  # The objects carry both machine code and the compiler's intermediate form:
  # without LTO the machine code is linked as it is.
  if(IMG_LTO)
    target_link_options(${name} PRIVATE -flto)
  else()
    target_link_options(${name} PRIVATE -fno-lto)
  endif()

  f4_add_map_output(${name})
  f4_add_bin_hex_output(${name})
  f4_add_size_report(${name})
endfunction()
