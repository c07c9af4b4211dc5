# cmake -DSFDISK=... -DLAYOUT=... -DCARD=... -DCARD_SIZE=... -P make-card.cmake
# Makes a sparse card image of CARD_SIZE and lets sfdisk write its
# partition table from the LAYOUT script.
get_filename_component(card_dir ${CARD} DIRECTORY)
file(MAKE_DIRECTORY ${card_dir})
file(REMOVE ${CARD})
execute_process(COMMAND truncate -s ${CARD_SIZE} ${CARD} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${SFDISK} --quiet --no-reread --no-tell-kernel ${CARD}
  INPUT_FILE ${LAYOUT} COMMAND_ERROR_IS_FATAL ANY)
