# memcard's sample card: a 32 MiB card image whose master boot record holds
# one FAT32 (LBA) partition from sector 2048, written by sfdisk. The board
# loads its first 512 KiB where the image expects its card.
find_program(F4_SFDISK sfdisk PATHS /usr/sbin /sbin REQUIRED)
set(F4_SAMPLE_CARD ${CMAKE_BINARY_DIR}/cards/sample-card.img)
set(sample_card_layout ${CMAKE_CURRENT_LIST_DIR}/sample-card.sfdisk)
add_custom_command(OUTPUT ${F4_SAMPLE_CARD}
  COMMAND ${CMAKE_COMMAND} -DSFDISK=${F4_SFDISK} -DLAYOUT=${sample_card_layout}
          -DCARD=${F4_SAMPLE_CARD} -DCARD_SIZE=32M
          -P ${CMAKE_CURRENT_LIST_DIR}/make-card.cmake
  DEPENDS ${sample_card_layout} ${CMAKE_CURRENT_LIST_DIR}/make-card.cmake
  COMMENT "Making the sample card image"
  VERBATIM)
add_custom_target(sample-card ALL DEPENDS ${F4_SAMPLE_CARD})
