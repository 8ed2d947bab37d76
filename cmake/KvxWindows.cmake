# The Windows programs (MinGW-w64): both executables carry the version resource and the icon;
# kvxrt-setup.exe is a GUI program without a console window, kvxrt-cli.exe a console program.
enable_language(RC)

set(KVX_COMPANY_NAME "kvxrt-setup" CACHE STRING
    "Company name in the Windows version resource and the installer (placeholder)")

# kvx_add_windows_resources(TARGET DESCRIPTION): the version resource (product name, version,
# company, description) and the icon, generated from cmake/kvx_version.rc.in.
function(kvx_add_windows_resources target description)
    set(KVX_RC_FILE_NAME ${target}.exe)
    set(KVX_RC_INTERNAL_NAME ${target})
    set(KVX_RC_FILE_DESCRIPTION "${description}")
    set(KVX_RC_ICON "${PROJECT_SOURCE_DIR}/packaging/kvxrt-setup.ico")
    set(rc ${PROJECT_BINARY_DIR}/generated/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/kvx_version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${KVX_RC_ICON})
endfunction()

kvx_add_windows_resources(kvxrt-setup "${KVX_PRODUCT_NAME}")
kvx_add_windows_resources(kvxrt-cli "${KVX_PRODUCT_NAME}（コマンドライン版）")
set_target_properties(kvxrt-setup PROPERTIES WIN32_EXECUTABLE ON)

# The MinGW runtime that the executables need beside them.
set(KVX_MINGW_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(path "${path}" ABSOLUTE)
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "${dll} not found beside ${CMAKE_CXX_COMPILER}")
    endif()
    list(APPEND KVX_MINGW_RUNTIME_DLLS "${path}")
endforeach()

# Test programs (and their discovery) run under Wine through build-win/wine-run.sh, in a Wine
# prefix of this build folder, with the cross Qt's and the MinGW runtime's DLLs on the path.
if(CMAKE_CROSSCOMPILING)
    find_program(KVX_WINE NAMES wine wine64 REQUIRED)
    set(KVX_WINE_DLL_DIRS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
    foreach(dll IN LISTS KVX_MINGW_RUNTIME_DLLS)
        get_filename_component(dir "${dll}" DIRECTORY)
        list(APPEND KVX_WINE_DLL_DIRS "${dir}")
    endforeach()
    list(REMOVE_DUPLICATES KVX_WINE_DLL_DIRS)
    list(TRANSFORM KVX_WINE_DLL_DIRS PREPEND "Z:")
    list(JOIN KVX_WINE_DLL_DIRS ";" KVX_WINEPATH)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run.sh
                   @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run.sh)
endif()
