/*
 * Checks projector setting names and, on refusal, passes back the message text instead of showing
 * it. The new-name check runs the plain check first and only then looks the name up in the list.
 */
#include "workflow/PjSettingNames.h"

#include "model/CmdStrCheck.h"
#include "settings/CL_cls_PjSettings.h"

namespace {

constexpr char16_t kIdeographicSpace = u'\u3000';

// Stores the message only when a destination is given and always returns false, so each refusal is
// a single return.
bool Refuse(const QString& a_Text, QString* a_Message) {
    if (a_Message != nullptr) {
        *a_Message = a_Text;
    }
    return false;
}

} // namespace

bool IsValidPjSettingName(const QString& a_PjSettingName, QString* a_Message) {
    // Ideographic spaces are removed only for the emptiness test, so a name made of full-width
    // spaces alone counts as empty. The outer-blank test then compares against the untouched name.
    QString withoutIdeographic = a_PjSettingName;
    withoutIdeographic.remove(QChar(kIdeographicSpace));
    if (TrimBlanksAndControls(withoutIdeographic).isEmpty()) {
        return Refuse(kPjSettingName_Empty, a_Message);
    }
    if (TrimBlanksAndControls(a_PjSettingName) != a_PjSettingName) {
        return Refuse(kPjSettingName_OuterBlank, a_Message);
    }
    return true;
}

bool IsValidNewPjSettingName(const QString& a_PjSettingName,
                             const TPjSettingsList& a_PjSettingsList, QString* a_Message) {
    if (!IsValidPjSettingName(a_PjSettingName, a_Message)) {
        return false;
    }
    if (a_PjSettingsList.IsExists(a_PjSettingName)) {
        return Refuse(kPjSettingName_Exists, a_Message);
    }
    return true;
}
