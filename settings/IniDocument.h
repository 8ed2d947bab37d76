#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The text encoding of a settings file. A file without byte-order mark is UTF-8 when its bytes
// are valid UTF-8 and CP932 (Japanese Windows) otherwise; a mark names the encoding.
enum class TIniEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Cp932 };

QString GetCaption_IniEncoding(TIniEncoding a_Encoding);

// An INI file held in memory, kept as close to its text as possible:
// - section and key names match without regard to letter case, blanks around them are ignored;
// - lines the tool does not change (other sections, other keys, ";" comments) come back
//   unchanged and in their order; empty lines are dropped and the writer puts one empty line
//   after each section (lines before the first section are written as they were, without one);
// - a line that is set is written as key=value without blanks; lines end with CR LF.
// Look-ups take the first section and the first key of a name.
class TIniDocument {
public:
    TIniDocument() = default;

    // Parses a text with LF, CR LF or CR line ends.
    void SetText(const QString& a_Text);
    QString Text() const;

    // Detects the encoding (see TIniEncoding) and parses. False, with the reason, when the
    // bytes are no text in that encoding; the document is then left empty.
    bool SetBytes(const QByteArray& a_Bytes, QString* a_Error = nullptr);
    // Encodes the text in Encoding(), with its byte-order mark, when those bytes read back as
    // the same text; otherwise (a character that CP932 cannot encode, a text whose first bytes
    // look like another mark) as UTF-8 with byte-order mark, so that nothing is lost and the
    // file loads again. a_UsedEncoding tells which one was used. False, with the reason, only
    // for a text that no encoding can hold (a lone surrogate).
    bool GetBytes(QByteArray& a_Bytes, TIniEncoding* a_UsedEncoding = nullptr,
                  QString* a_Error = nullptr) const;

    TIniEncoding Encoding() const { return f_Encoding; }
    void SetEncoding(TIniEncoding a_Encoding) { f_Encoding = a_Encoding; }

    // Reads a file. A missing file gives an empty UTF-8 document and succeeds; a file that
    // exists but cannot be read or decoded fails with the reason.
    bool LoadFromFile(const QString& a_FileFullPath, QString* a_Error = nullptr);
    // Writes the whole document atomically: the old file stays whole until the new one is
    // complete. False, with the reason, when it could not be written; the old file is then as it
    // was.
    bool SaveToFile(const QString& a_FileFullPath, QString* a_Error = nullptr) const;

    int SectionCount() const { return int(f_Sections.size()); }
    QStringList SectionNames() const;
    bool HasSection(const QString& a_Section) const;
    bool HasKey(const QString& a_Section, const QString& a_Key) const;
    // The value with blanks around it removed; nothing when the section or key is missing.
    std::optional<QString> Value(const QString& a_Section, const QString& a_Key) const;
    QString ReadString(const QString& a_Section, const QString& a_Key,
                       const QString& a_Default) const;
    // A value that is no decimal integer reads as a_Default.
    int ReadInteger(const QString& a_Section, const QString& a_Key, int a_Default) const;

    // Sets the first key of that name in the first section of that name; a missing key is
    // appended to its section, a missing section to the document. Line breaks in the value
    // become blanks, since a value is one line.
    void WriteString(const QString& a_Section, const QString& a_Key, const QString& a_Value);
    void WriteInteger(const QString& a_Section, const QString& a_Key, int a_Value);

    // Removes every section whose name a_Match accepts (the name as read, blanks removed).
    // Returns the position the first removed section had, -1 when none was removed.
    int EraseSections(const std::function<bool(const QString&)>& a_Match);
    int EraseSection(const QString& a_Section);
    // Inserts an empty section at a_Position (0 = first; beyond the end = last).
    void InsertSection(int a_Position, const QString& a_Section);

private:
    struct TLine {
        QString Text; // the line as read or as written, without its line end
        QString Key;  // the key name of a key line, blanks removed; empty for other lines
    };
    struct TSection {
        QString Header; // the header line as read or as written
        QString Name;   // the name, blanks removed
        std::vector<TLine> Lines;
    };

    const TSection* FindSection(const QString& a_Section) const;
    TSection* FindSection(const QString& a_Section);
    static const TLine* FindKey(const TSection& a_Section, const QString& a_Key);

    // Keeps f_SectionNameCount in step with f_Sections.
    void CountSectionName(const QString& a_Name, int a_Delta);

    std::vector<TLine> f_Preamble; // lines before the first section
    std::vector<TSection> f_Sections;
    // For look-ups that stay fast in a file of thousands of sections, read or written one after
    // the other: how many sections bear each name (case-folded), and where the last was found.
    QHash<QString, int> f_SectionNameCount;
    mutable std::size_t f_LastFound = 0;
    TIniEncoding f_Encoding = TIniEncoding::Utf8;
};

// Reads the file (a missing file is an empty document), lets a_Change edit it and writes it
// back atomically. A file that cannot be read is not written.
bool UpdateIniFile(const QString& a_FileFullPath,
                   const std::function<void(TIniDocument&)>& a_Change, QString* a_Error = nullptr);
