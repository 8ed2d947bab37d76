# The folders are layered: model <- settings <- link <- workflow <- core <- ui/*, cli, app; sim on
# settings and model. Sources include each other by their folder (#include "model/CL_Types.h"),
# and there is no include path for the whole tree: each library has an include root of its own in
# the build folder that shows only its own folder, as a symbolic link to the source folder
# (include/kvx_model/model -> <source>/model). A library thus sees its own headers and those of
# the libraries it links, and an include of a layer above it fails to build
# (tests/layering checks that).

# kvx_folder_include(<target> <path>...): gives <target> the include root that shows the source
# folders (or single files) <path>, relative to the top source folder ("model", "tests/support",
# "ui/TextFit.h"). A library passes the root on to what links it; a program keeps it to itself.
# Calling it again for the same target adds to its root.
function(kvx_folder_include target)
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    foreach(path IN LISTS ARGN)
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${path})
            message(FATAL_ERROR "kvx_folder_include(${target}): ${path} is not in the source tree")
        endif()
        get_filename_component(parent ${root}/${path} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC RESULT failed)
        if(failed)
            message(FATAL_ERROR "Cannot link ${root}/${path} to the source: ${failed}")
        endif()
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    elseif(type STREQUAL "EXECUTABLE")
        target_include_directories(${target} PRIVATE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
