# The projector settings dialog and the command editor (Widgets).
add_library(kvx_ui_pjsettings STATIC
    ${CMAKE_CURRENT_LIST_DIR}/PjMessages.h ${CMAKE_CURRENT_LIST_DIR}/PjMessages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form_CmdEdit.h ${CMAKE_CURRENT_LIST_DIR}/form_CmdEdit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form_PjSettings.h ${CMAKE_CURRENT_LIST_DIR}/form_PjSettings.cpp
)
target_link_libraries(kvx_ui_pjsettings
    PUBLIC kvx_ui_log kvx_pjlink kvx_workflow kvx_settings kvx_link kvx_model Qt6::Widgets)
