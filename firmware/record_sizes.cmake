# Writes avr-size's table of the bootloader builds to OUTPUT and shows it in the build log.
# Arguments: SIZE (avr-size), OUTPUT, ELFS (list of ELF files).
execute_process(COMMAND ${SIZE} ${ELFS} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "avr-size failed on ${ELFS}")
endif()
file(WRITE ${OUTPUT} "${table}")
message("${table}")
