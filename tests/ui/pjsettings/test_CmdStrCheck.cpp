/*
 * Tests the command text checks: IsValidCmdStr against a table of accepted and refused texts, and
 * TrimBlanksAndControls on what it strips and what it keeps.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "model/CmdStrCheck.h"

namespace {

// Builds a_Count copies of a_Item joined by commas; Items(3, "FF") gives "FF,FF,FF", used to probe
// the 32-item limit.
QString Items(int a_Count, const QString& a_Item) {
    QStringList items;
    for (int i = 0; i < a_Count; ++i) {
        items.append(a_Item);
    }
    return items.join(QLatin1Char(','));
}

} // namespace

TEST(CmdStrCheck, AcceptsAndRefusesCommandTexts) {
    struct TCase {
        QString CmdStr;
        bool Valid;
    };
    // The accepted form: two-digit hex or "**" items separated by single commas, with no blanks or
    // line breaks, no leading, trailing or doubled comma, and at most 32 items.
    const TCase cases[] = {
        {"50,57,52,20,4F,4E", true},
        {"50,4F,4E,**,**", true},
        {"4f,0a,Ab", true}, // lower-case digits read as hexadecimal too
        {"", true},         // no command
        {"50,57,52,", false},
        {",50", false},
        {"50,,57", false},
        {"5,0", false},
        {"500", false},
        {"*", false},
        {"***", false},
        {"*5", false},
        {"50, 57", false},
        {"4G", false},
        {"+1", false},
        {",", false},
        {"50\r\n57", false},
        {Items(32, "FF"), true},
        {Items(32, "**"), true},
        {Items(33, "FF"), false},
        {Items(33, "**"), false},
    };
    for (const TCase& c : cases) {
        // The text is streamed so that a failure names its case.
        EXPECT_EQ(IsValidCmdStr(c.CmdStr), c.Valid) << c.CmdStr.toStdString();
    }
}

TEST(CmdStrCheck, TrimsOnlyLeadingAndTrailingBlanksAndControls) {
    EXPECT_EQ(TrimBlanksAndControls(QStringLiteral("\r\n 50,4F \t\r\n")), "50,4F");
    EXPECT_EQ(TrimBlanksAndControls(QStringLiteral("50 ,\r\n4F")), "50 ,\r\n4F");
    EXPECT_EQ(TrimBlanksAndControls(QStringLiteral(" \r\n")), "");
    // The ideographic space is above U+0020 and stays.
    EXPECT_EQ(TrimBlanksAndControls(QStringLiteral("\u3000A\u3000 ")), "\u3000A\u3000");
}
