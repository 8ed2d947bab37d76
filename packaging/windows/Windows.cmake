# Installation layout and the release of the Windows version (cpack: ZIP and NSIS, see
# scripts/windows). Everything lies in one folder, as a Windows program expects:
#   kvxrt-setup.exe, kvxrt-cli.exe       the programs
#   Qt6*.dll, the MinGW runtime DLLs     what they need beside them
#   platforms/qwindows.dll               Qt's Windows platform plugin
#   styles/qwindowsvistastyle.dll        the native widget style
#   translations/qtbase_ja.qm            Qt's Japanese texts (はい / いいえ / キャンセル)
#   translations/qtserialport_ja.qm      Qt Serial Port's Japanese texts
#   qt.conf                              tells Qt that its plugins and translations are here
# The settings file kvxrt-setup.ini is made beside the programs when that folder takes files,
# else in %LOCALAPPDATA%\kvxrt-setup.

install(TARGETS kvxrt-setup kvxrt-cli RUNTIME DESTINATION .)

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network SerialPort)
foreach(module Core Gui Widgets Network SerialPort)
    install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
install(FILES ${KVX_MINGW_RUNTIME_DLLS} DESTINATION .)

# Qt's translations are the same files on every platform: the host's Qt 6 of the same version.
# The catalogs are those that model/SystemTexts.cpp loads.
foreach(catalog qtbase_ja qtserialport_ja)
    find_file(KVX_${catalog}_QM ${catalog}.qm
        PATHS /usr/share/qt6/translations NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    install(FILES ${KVX_${catalog}_QM} DESTINATION translations)
endforeach()

file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/qt.conf "[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qt.conf DESTINATION .)

# The release: build-win/kvxrt-setup-<version>-win64.zip (one folder, runs where it is unpacked)
# and build-win/kvxrt-setup-<version>-win64.exe, an installer for the current user or for all
# users, with a Start-menu entry and an uninstaller (packaging/windows/NSIS.template.in).
set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_NAME kvxrt-setup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${KVX_COMPANY_NAME}")
set(CPACK_PACKAGE_FILE_NAME kvxrt-setup-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY kvxrt-setup)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY kvxrt-setup)
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_DISPLAY_NAME "${KVX_PRODUCT_NAME}")
set(CPACK_NSIS_PACKAGE_NAME "${KVX_PRODUCT_NAME} ${PROJECT_VERSION}")
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/packaging/kvxrt-setup.ico")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# Read by the template: the Start-menu folder and entry, in Japanese like the program.
set(CPACK_KVX_START_MENU_NAME "${KVX_PRODUCT_NAME}")
set(CPACK_KVX_UNINSTALL_NAME "${KVX_PRODUCT_NAME} のアンインストール")
set(CPACK_KVX_GUI_EXE kvxrt-setup.exe)
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
include(CPack)
