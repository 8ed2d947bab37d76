# Builds one gzip-compressed manual page from its scdoc source:
#   cmake -DSCDOC=... -DGZIP=... -DSOURCE=page.1.scd -DPAGE=page.1.gz [-DEPOCH=seconds] -P ManPage.cmake
# EPOCH fixes the date printed in the page (the release date), so that builds are reproducible.
foreach(var SCDOC GZIP SOURCE PAGE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "ManPage.cmake needs -D${var}=...")
    endif()
endforeach()
if(DEFINED EPOCH AND NOT EPOCH STREQUAL "")
    set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
endif()

string(REGEX REPLACE "\\.gz$" "" roff "${PAGE}")
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${SOURCE}" OUTPUT_FILE "${roff}"
                RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    file(REMOVE "${roff}")
    message(FATAL_ERROR "scdoc could not convert ${SOURCE}: ${error}")
endif()
execute_process(COMMAND "${GZIP}" -9 -n -c "${roff}" OUTPUT_FILE "${PAGE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE "${PAGE}")
    message(FATAL_ERROR "gzip could not compress ${roff}")
endif()
