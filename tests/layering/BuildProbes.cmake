# cmake -DBUILD_DIR=<build folder> -DCONFIG=<configuration> -DUPWARD=<target>
#       -DUPWARD_HEADER=<header> -DDOWNWARD=<target> -P BuildProbes.cmake
# Builds the probe UPWARD, which includes UPWARD_HEADER from a layer above what it links: the build
# must fail because the compiler does not find that header. Then builds the probe DOWNWARD, which
# includes a header of a library it links through another: that build must succeed.
foreach(var BUILD_DIR UPWARD UPWARD_HEADER DOWNWARD)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "BuildProbes.cmake: ${var} is not set")
    endif()
endforeach()

function(build_probe target result output)
    set(config_args)
    if(CONFIG)
        set(config_args --config ${CONFIG})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target} ${config_args}
                    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(${result} ${code} PARENT_SCOPE)
    set(${output} "${out}" PARENT_SCOPE)
endfunction()

build_probe(${UPWARD} code out)
if(code EQUAL 0)
    message(FATAL_ERROR "${UPWARD} built, but it includes ${UPWARD_HEADER} from a library it "
                        "does not link:\n${out}")
endif()
# gcc: "<header>: No such file or directory"; clang: "'<header>' file not found".
string(REGEX REPLACE "([.+])" "\\\\\\1" header_pattern "${UPWARD_HEADER}")
if(NOT out MATCHES "${header_pattern}'?:? (No such file or directory|file not found)")
    message(FATAL_ERROR "${UPWARD} failed to build, but not for want of ${UPWARD_HEADER}:\n${out}")
endif()
message(STATUS "${UPWARD} does not build: ${UPWARD_HEADER} is not found")

build_probe(${DOWNWARD} code out)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "${DOWNWARD} failed to build:\n${out}")
endif()
message(STATUS "${DOWNWARD} builds")
