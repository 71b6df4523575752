# Runs the demo on the card that README.md shows, and fails unless it prints what the README's sample shows. Two lines
# may differ: the card's identifier, which is new on every run, and the libcrypto release, which is the machine's.
#
#   cmake -DRUN=<cmake/wine-run> -DDEMO=<demo.exe> -DREADME=<README.md> -P readme_sample.cmake

execute_process(COMMAND "${RUN}" "${DEMO}" plus OUTPUT_VARIABLE printed RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the demo failed (${result}):\n${printed}")
endif()

file(READ "${README}" readme)
if(NOT readme MATCHES "\n```\n\\$ scripts/demo\n([^`]*)```")
  message(FATAL_ERROR "${README} has no sample of scripts/demo")
endif()
set(sample "${CMAKE_MATCH_1}")

function(comparable text out)
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "\n(Card identifier +)[0-9A-F]+\n" "\n\\1(new on every run)\n" text "${text}")
  string(REGEX REPLACE "(with libcrypto )[^ ]+ " "\\1(the machine's) " text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
comparable("${printed}" printed)
comparable("${sample}" sample)
if(NOT printed STREQUAL sample)
  # Printed as they stand: an error's text would be reflowed.
  message("README.md shows:\n${sample}\nThe demo prints:\n${printed}")
  message(FATAL_ERROR "The sample of scripts/demo in README.md is not what the demo prints: bring it up to date.")
endif()
