/*
 * Exercises TIniDocument, first on decoded text given through SetText and then on raw bytes
 * through SetBytes and GetBytes. The text tests cover case-blind look-ups in which the first
 * section or key of a name wins, integer parsing with a default, keeping untouched lines and
 * writing CR LF on output, and erasing and inserting sections. The byte tests cover encoding
 * detection from the marks, CP932 when the bytes are not UTF-8, refusing input that does not
 * decode, and falling back to UTF-8 with a mark when the document's own encoding cannot hold or
 * would misread the text.
 */
#include <gtest/gtest.h>

#include <QStringEncoder>

#include "SettingsTestFiles.h"
#include "settings/IniDocument.h"

namespace {

// SetText takes text that is already decoded, so tests built with this helper never go through
// encoding detection. Their inputs mix LF and CR LF line ends.
TIniDocument Parse(const char* a_Utf8) {
    TIniDocument ini;
    ini.SetText(QString::fromUtf8(a_Utf8));
    return ini;
}

} // namespace

TEST(IniDocument, NamesMatchWithoutCaseAndBlanksAroundThemAreIgnored) {
    const TIniDocument ini = Parse("[ system ]\n"
                                   "  MODEL = KVX-RT90B \n"
                                   "Empty=\n"
                                   "[PJ_01]\r\n"
                                   "name=教室\r\n"
                                   "Name=second\r\n"
                                   "[pj_01]\r\n"
                                   "ID=9\r\n");
    // Names keep their case and lose the blanks inside the brackets ("[ system ]" gives "system"),
    // and both PJ_01 and pj_01 stay as separate sections.
    EXPECT_EQ(ini.SectionNames(), QStringList({"system", "PJ_01", "pj_01"}));
    EXPECT_EQ(ini.Value("System", "Model"), "KVX-RT90B");
    // A key with nothing after '=' reads as an empty string, not as nullopt, so a present but
    // empty key differs from a missing one.
    EXPECT_EQ(ini.Value("SYSTEM", "empty"), "");
    EXPECT_EQ(ini.Value("System", "Missing"), std::nullopt);
    EXPECT_EQ(ini.Value("Other", "Model"), std::nullopt);
    // The first section and the first key of a name win.
    EXPECT_EQ(ini.ReadString("PJ_01", "NAME", "x"), "教室");
    // ID lives only in the second section of that name, and look-ups resolve to the first, so the
    // default -1 comes back even though the key exists in the file.
    EXPECT_EQ(ini.ReadInteger("PJ_01", "ID", -1), -1);
    EXPECT_TRUE(ini.HasKey("pj_01", "Name"));
}

TEST(IniDocument, IntegersReadAsDecimalOrTheDefault) {
    // B shows that blanks around a number are trimmed. C, D, E and F (text, empty, hex and an
    // 11-digit number) all fall back to the default, just like a missing key.
    const TIniDocument ini = Parse("[S]\nA=12\nB= -7 \nC=abc\nD=\nE=0x10\nF=99999999999\n");
    EXPECT_EQ(ini.ReadInteger("S", "A", 5), 12);
    EXPECT_EQ(ini.ReadInteger("S", "B", 5), -7);
    for (const char* key : {"C", "D", "E", "F", "Missing"}) {
        EXPECT_EQ(ini.ReadInteger("S", key, 5), 5) << key;
    }
}

TEST(IniDocument, LinesItDoesNotChangeComeBackInTheirOrder) {
    TIniDocument ini = Parse("; head comment\n"
                             "\n"
                             "[Unknown]\n"
                             "  Foo = bar \n"
                             "; inner comment\n"
                             "no equals sign\n"
                             "\n"
                             "\n"
                             "[System]\n"
                             "Model = KVX-RT90B\n"
                             "Extra=1\n"
                             "[Tail]\n"
                             "x=y");
    // The edited line is rewritten as the key name given here, "MODEL", with no blanks around '=',
    // while the untouched "  Foo = bar " keeps its blanks.
    ini.WriteString("system", "MODEL", "KVX-RT80A");
    ini.WriteString("System", "Added", "");
    ini.WriteInteger("New", "Key", 3);
    // Traced from the input: the blank line before the first section is dropped, the two blanks
    // before [System] become one, the new key Added goes after Extra, the [Tail] line without a
    // line end gains CR LF, and [New] is appended at the end. Every section, including the
    // appended one, ends with exactly one blank line.
    EXPECT_EQ(ini.Text(), QString::fromUtf8("; head comment\r\n"
                                            "[Unknown]\r\n"
                                            "  Foo = bar \r\n"
                                            "; inner comment\r\n"
                                            "no equals sign\r\n"
                                            "\r\n"
                                            "[System]\r\n"
                                            "MODEL=KVX-RT80A\r\n"
                                            "Extra=1\r\n"
                                            "Added=\r\n"
                                            "\r\n"
                                            "[Tail]\r\n"
                                            "x=y\r\n"
                                            "\r\n"
                                            "[New]\r\n"
                                            "Key=3\r\n"
                                            "\r\n"));
}

TEST(IniDocument, AValueStaysOneLine) {
    TIniDocument ini;
    ini.WriteString("PJ_01", "Name", "a\r\n[PJ_02]\nb");
    // CR and LF each become one space, so "a\r\n[PJ_02]\nb" turns into "a  [PJ_02] b", and
    // reparsing finds no second section.
    EXPECT_EQ(ini.Text(), "[PJ_01]\r\nName=a  [PJ_02] b\r\n\r\n");
    TIniDocument back;
    back.SetText(ini.Text());
    EXPECT_EQ(back.SectionCount(), 1);
}

TEST(IniDocument, EraseAndInsertSections) {
    TIniDocument ini = Parse("[A]\n[PJ_01]\n[b]\n[pj_02]\n[C]\n");
    // The value returned is the index of the first erased section: PJ_01 sits at index 1 of [A,
    // PJ_01, b, pj_02, C], even though two sections go.
    EXPECT_EQ(ini.EraseSections([](const QString& a_Name) {
        return a_Name.startsWith("PJ_", Qt::CaseInsensitive);
    }),
              1);
    EXPECT_EQ(ini.SectionNames(), QStringList({"A", "b", "C"}));
    // "B" matches "b" at index 1 of [A, b, C]. A second call finds nothing and returns -1.
    EXPECT_EQ(ini.EraseSection("B"), 1);
    EXPECT_EQ(ini.EraseSection("B"), -1);
    // Out-of-range indices are clamped: 99 appends and -4 puts the section first, so [A, C]
    // becomes [A, Mid, C], then [A, Mid, C, End], then [First, A, Mid, C, End].
    ini.InsertSection(1, "Mid");
    ini.InsertSection(99, "End");
    ini.InsertSection(-4, "First");
    EXPECT_EQ(ini.SectionNames(), QStringList({"First", "A", "Mid", "C", "End"}));
}

// Look-ups follow every edit, in any order, and the first section of a name still wins.
TEST(IniDocument, LookUpsFollowEditsOfSectionsOfTheSameName) {
    TIniDocument ini = Parse("[A]\nk=a1\n[B]\nk=b\n[C]\nk=c\n");
    EXPECT_EQ(ini.Value("c", "k"), "c");
    EXPECT_EQ(ini.Value("a", "k"), "a1");
    // A second [A] after the first does not hide it; one inserted before it does.
    ini.InsertSection(3, "a");
    ini.WriteString("A", "k", "still a1");
    EXPECT_EQ(ini.Text(),
              "[A]\r\nk=still a1\r\n\r\n[B]\r\nk=b\r\n\r\n[C]\r\nk=c\r\n\r\n[a]\r\n\r\n");
    // The empty [A] now comes first, so it hides the old one and the look-up of k finds nothing.
    ini.InsertSection(0, "A");
    EXPECT_EQ(ini.Value("A", "k"), std::nullopt);
    EXPECT_EQ(ini.Value("B", "k"), "b");
    // Erasing leaves what remains findable, and nothing of what went.
    EXPECT_EQ(ini.EraseSections([](const QString& a_Name) { return a_Name != "B"; }), 0);
    EXPECT_EQ(ini.SectionNames(), QStringList({"B"}));
    EXPECT_FALSE(ini.HasSection("A"));
    EXPECT_FALSE(ini.HasSection("C"));
    EXPECT_EQ(ini.Value("b", "k"), "b");
    // Writing to a section that no longer exists appends a fresh one.
    ini.WriteString("C", "k", "new");
    EXPECT_EQ(ini.SectionNames(), QStringList({"B", "C"}));
    EXPECT_EQ(ini.Value("c", "K"), "new");
}

// Each encoding is detected from the bytes and written back in it, byte for byte.
TEST(IniDocument, EncodingsRoundTripByteForByte) {
    const QString text = QString::fromUtf8("[PJ_01]\r\nName=視聴覚室～２Ｆ\r\n\r\n");
    struct TCase {
        TIniEncoding Encoding;
        QByteArray Bom;
        QStringConverter::Encoding Qt;
    };
    const TCase cases[] = {
        {TIniEncoding::Utf8, {}, QStringConverter::Utf8},
        {TIniEncoding::Utf8Bom, "\xEF\xBB\xBF", QStringConverter::Utf8},
        {TIniEncoding::Utf16LE, "\xFF\xFE", QStringConverter::Utf16LE},
        {TIniEncoding::Utf16BE, "\xFE\xFF", QStringConverter::Utf16BE},
        {TIniEncoding::Utf32LE, QByteArray("\xFF\xFE\0\0", 4), QStringConverter::Utf32LE},
        {TIniEncoding::Utf32BE, QByteArray("\0\0\xFE\xFF", 4), QStringConverter::Utf32BE},
    };
    for (const TCase& c : cases) {
        QStringEncoder encoder(c.Qt);
        // The bytes are the mark followed by the encoded text. The Utf8 case has no mark, so bytes
        // without a mark that are valid UTF-8 must be detected as plain UTF-8.
        const QByteArray bytes = c.Bom + QByteArray(encoder(text));
        TIniDocument ini;
        ASSERT_TRUE(ini.SetBytes(bytes)) << GetCaption_IniEncoding(c.Encoding).toStdString();
        EXPECT_EQ(ini.Encoding(), c.Encoding);
        EXPECT_EQ(ini.Value("PJ_01", "Name"), QString::fromUtf8("視聴覚室～２Ｆ"));
        QByteArray back;
        ASSERT_TRUE(ini.GetBytes(back));
        EXPECT_EQ(back, bytes) << GetCaption_IniEncoding(c.Encoding).toStdString();
    }
}

TEST(IniDocument, BytesThatAreNotUtf8AreCp932) {
    const QByteArray bytes = ReadBytes(TestDataPath("cp932.ini"));
    TIniDocument ini;
    ASSERT_TRUE(ini.SetBytes(bytes));
    EXPECT_EQ(ini.Encoding(), TIniEncoding::Cp932);
    EXPECT_EQ(ini.Value("PJ_01", "Name"), QString::fromUtf8("視聴覚室～２Ｆプロジェクター"));
    EXPECT_EQ(ini.Value("メモ", "担当"), QString::fromUtf8("山田"));
    QByteArray back;
    TIniEncoding used = TIniEncoding::Utf8;
    // The optional second argument reports the encoding actually written.
    ASSERT_TRUE(ini.GetBytes(back, &used));
    EXPECT_EQ(used, TIniEncoding::Cp932);
    EXPECT_EQ(back, bytes);
}

// U+301C and U+2212 have no CP932 code: the file turns into UTF-8 with a mark, and nothing is
// replaced or lost.
TEST(IniDocument, ACharacterCp932CannotHoldTurnsTheFileIntoUtf8WithBom) {
    TIniDocument ini;
    ASSERT_TRUE(ini.SetBytes(ReadBytes(TestDataPath("cp932.ini"))));
    const QString name = QString::fromUtf8("第1〜第2教室−");
    ini.WriteString("PJ_01", "Name", name);
    QByteArray bytes;
    TIniEncoding used = TIniEncoding::Cp932;
    ASSERT_TRUE(ini.GetBytes(bytes, &used));
    EXPECT_EQ(used, TIniEncoding::Utf8Bom);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // GetBytes reports UTF-8 with a mark for this save, but the document still keeps CP932 as its
    // own encoding.
    EXPECT_EQ(ini.Encoding(), TIniEncoding::Cp932);

    TIniDocument back;
    ASSERT_TRUE(back.SetBytes(bytes));
    EXPECT_EQ(back.Encoding(), TIniEncoding::Utf8Bom);
    EXPECT_EQ(back.Text(), ini.Text());
    EXPECT_EQ(back.Value("PJ_01", "Name"), name);
}

TEST(IniDocument, UndecodableBytesAreRefused) {
    struct TCase {
        const char* What;
        QByteArray Bytes;
    };
    const TCase cases[] = {
        {"neither UTF-8 nor CP932", QByteArray("[S]\r\nName=\x81\x20\r\n")},
        {"UTF-8 mark, bad UTF-8", QByteArray("\xEF\xBB\xBF[S]\r\nName=\xFF\r\n")},
        {"UTF-16 mark, odd length", QByteArray("\xFF\xFE[\0S\0]", 7)},
    };
    for (const TCase& c : cases) {
        TIniDocument ini = Parse("[Old]\n");
        QString error;
        // A failed SetBytes fills the error and also drops the earlier [Old] content; it does not
        // keep it.
        EXPECT_FALSE(ini.SetBytes(c.Bytes, &error)) << c.What;
        EXPECT_FALSE(error.isEmpty()) << c.What;
        EXPECT_EQ(ini.SectionCount(), 0) << c.What;
    }
}

TEST(IniDocument, ATextNoEncodingCanHoldIsRefused) {
    TIniDocument ini;
    ini.WriteString("S", "Name", QString(QChar(0xD800)));
    QByteArray bytes;
    QString error;
    // A lone U+D800 fits no encoding, so even the UTF-8-with-mark fallback fails. A null pointer
    // for the encoding actually written is accepted.
    EXPECT_FALSE(ini.GetBytes(bytes, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Whatever a save writes loads again as the same text, also when the document's own encoding
// would be misread: then the file is written as UTF-8 with a mark.
TEST(IniDocument, WhatASaveWritesReadsBackAsTheSameText) {
    struct TCase {
        const char* What;
        QByteArray Bytes;
        TIniEncoding Written;
    };
    const TCase cases[] = {
        // The empty first line is dropped, so the text begins with U+0000: FF FE 00 00 is the
        // UTF-32 LE mark.
        {"UTF-16 LE text that comes to begin with U+0000",
         QByteArray("\xFF\xFE\r\0\n\0\0\0A\0", 10), TIniEncoding::Utf8Bom},
        {"UTF-16 LE mark, a second mark and U+0000", QByteArray("\xFF\xFE\xFF\xFE\0\0\0\0", 8),
         TIniEncoding::Utf16LE},
        {"UTF-8 without mark whose first line comes to begin with a mark",
         QByteArray("\r\n\xEF\xBB\xBF[System]\r\nModel=KVX-RT90B\r\n"), TIniEncoding::Utf8Bom},
        {"CP932 whose bytes are also UTF-8", QByteArray("[S]\r\nK=\x83\x65\r\n\xC3\xA9\r\n"),
         TIniEncoding::Cp932},
    };
    for (const TCase& c : cases) {
        TIniDocument ini;
        ASSERT_TRUE(ini.SetBytes(c.Bytes)) << c.What;
        QByteArray saved;
        TIniEncoding used = TIniEncoding::Utf8;
        ASSERT_TRUE(ini.GetBytes(saved, &used)) << c.What;
        EXPECT_EQ(used, c.Written) << c.What;
        TIniDocument back;
        QString error;
        // A save must load again with the same text and save to the same bytes, so one load and
        // save round reaches a fixed point.
        ASSERT_TRUE(back.SetBytes(saved, &error)) << c.What << ": " << error.toStdString();
        EXPECT_EQ(back.Text(), ini.Text()) << c.What;
        QByteArray again;
        ASSERT_TRUE(back.GetBytes(again)) << c.What;
        EXPECT_EQ(again, saved) << c.What;
    }
}

// A second mark after the first, as some editors leave it, does not hide the first section.
TEST(IniDocument, ASecondByteOrderMarkIsNoPartOfTheFirstSectionName) {
    const QByteArray bytes("\xEF\xBB\xBF\xEF\xBB\xBF[System]\r\nModel=KVX-RT90B\r\n\r\n");
    TIniDocument ini;
    ASSERT_TRUE(ini.SetBytes(bytes));
    EXPECT_EQ(ini.Value("System", "Model"), QStringLiteral("KVX-RT90B"));
    QByteArray saved;
    ASSERT_TRUE(ini.GetBytes(saved));
    // The saved bytes equal the input, so the second mark is kept in the text, yet the look-up in
    // [System] still succeeds.
    EXPECT_EQ(saved, bytes);
}
