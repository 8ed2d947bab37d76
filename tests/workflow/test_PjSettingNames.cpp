// The name checks of the projector settings dialog.

#include <gtest/gtest.h>

#include <memory>

#include "settings/CL_cls_PjSettings.h"
#include "tests/support/QtPrinters.h"
#include "workflow/PjSettingNames.h"

namespace {

TEST(PjSettingNames, ChecksInOrderWithTheirMessages) {
    TPjSettingsList list;
    list.Add(std::make_unique<TPjSettings>(QStringLiteral("EPSON"), 2, pjtPreset));
    list.Add(std::make_unique<TPjSettings>(QStringLiteral("教室　A"), 6, pjtUser));

    struct TCase {
        const char16_t* Name;
        QString NewNameMessage; // empty: accepted
        QString NameMessage;    // the check without the look-up
    };
    const QString empty = QStringLiteral("未入力、またはスペースのみの場合は登録できません。");
    const QString blank = QStringLiteral("設定名の前後に半角スペースは使用できません。");
    const QString exists = QStringLiteral("指定した設定名は登録済です。");
    const TCase cases[] = {
        {u"", empty, empty},
        {u"   ", empty, empty},
        {u"\u3000 \u3000", empty, empty}, // half-width and ideographic spaces only
        {u"\t\r\n", empty, empty},        // control characters count as blanks
        {u"Sony ", blank, blank},         // trailing half-width space
        {u" Sony", blank, blank},         // leading half-width space
        {u"Sony\t", blank, blank},        // trailing control character
        {u"Sony\u3000", {}, {}},          // ideographic space at the end is allowed
        {u"\u3000Sony", {}, {}},          // and at the start
        {u"EPSON", exists, {}},           // a preset's name, exactly
        {u"epson", {}, {}},               // other letter case is another name
        {u"教室　A", exists, {}},         // a user setting's name
        {u"教室 A", {}, {}},              // inner half-width space is fine
        {u"EPSON ", blank, blank},        // the blank check comes before the look-up
    };
    for (const TCase& c : cases) {
        const QString name = QString::fromUtf16(c.Name);
        SCOPED_TRACE(name.toStdString());
        QString message = QStringLiteral("untouched");
        EXPECT_EQ(IsValidNewPjSettingName(name, list, &message), c.NewNameMessage.isEmpty());
        EXPECT_EQ(message,
                  c.NewNameMessage.isEmpty() ? QStringLiteral("untouched") : c.NewNameMessage);
        message = QStringLiteral("untouched");
        EXPECT_EQ(IsValidPjSettingName(name, &message), c.NameMessage.isEmpty());
        EXPECT_EQ(message, c.NameMessage.isEmpty() ? QStringLiteral("untouched") : c.NameMessage);
    }
}

} // namespace
