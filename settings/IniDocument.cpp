#include "settings/IniDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "model/CL_Funcs.h"
#ifdef Q_OS_WIN
#include "settings/Cp932_Windows.h"
#endif

namespace {

#ifndef Q_OS_WIN
// CP932 as Windows writes it (0x5C is the backslash, 0x8160 is U+FF5E), provided by ICU. On
// Windows the system's own code page 932 does it.
constexpr const char* kCp932Name = "windows-31j";
#endif

// The byte-order mark that names a file's encoding is taken off before decoding; a mark that
// follows it is content, so that decoding is the exact inverse of encoding.
constexpr auto kStrict =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

// A zero-width no-break space (a second byte-order mark that an editor left at the start of a
// line) is as good as a blank around names and values.
bool IsBlank(QChar a_Char) {
    return a_Char == u' ' || a_Char == u'\t' || a_Char == QChar(0xFEFF);
}

// Removes half-width blanks, tabs and zero-width no-break spaces on both sides; an ideographic
// space stays.
QString TrimBlanks(const QString& a_Str) {
    qsizetype begin = 0;
    qsizetype end = a_Str.size();
    while (begin < end && IsBlank(a_Str[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(a_Str[end - 1])) {
        --end;
    }
    return a_Str.mid(begin, end - begin);
}

// The key of a "key=value" line, blanks removed; empty for comments and other lines.
QString KeyOfLine(const QString& a_TrimmedLine) {
    if (a_TrimmedLine.startsWith(u';')) {
        return QString();
    }
    const qsizetype pos = a_TrimmedLine.indexOf(u'=');
    return pos > 0 ? TrimBlanks(a_TrimmedLine.left(pos)) : QString();
}

QString ValueOfLine(const QString& a_Line) {
    return TrimBlanks(a_Line.mid(a_Line.indexOf(u'=') + 1));
}

bool SameName(const QString& a_Left, const QString& a_Right) {
    return a_Left.compare(a_Right, Qt::CaseInsensitive) == 0;
}

struct TBom {
    TIniEncoding Encoding;
    QByteArray Bytes;
};

// Longest marks first: the UTF-32 LE mark begins with the UTF-16 LE mark.
const std::vector<TBom>& Boms() {
    static const std::vector<TBom> boms{
        {TIniEncoding::Utf32LE, QByteArray("\xFF\xFE\x00\x00", 4)},
        {TIniEncoding::Utf32BE, QByteArray("\x00\x00\xFE\xFF", 4)},
        {TIniEncoding::Utf8Bom, QByteArray("\xEF\xBB\xBF", 3)},
        {TIniEncoding::Utf16LE, QByteArray("\xFF\xFE", 2)},
        {TIniEncoding::Utf16BE, QByteArray("\xFE\xFF", 2)},
    };
    return boms;
}

QByteArray BomOf(TIniEncoding a_Encoding) {
    for (const TBom& bom : Boms()) {
        if (bom.Encoding == a_Encoding) {
            return bom.Bytes;
        }
    }
    return QByteArray();
}

QStringConverter::Encoding QtEncodingOf(TIniEncoding a_Encoding) {
    switch (a_Encoding) {
    case TIniEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TIniEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case TIniEncoding::Utf32LE:
        return QStringConverter::Utf32LE;
    case TIniEncoding::Utf32BE:
        return QStringConverter::Utf32BE;
    default:
        return QStringConverter::Utf8;
    }
}

qsizetype UnitSizeOf(TIniEncoding a_Encoding) {
    switch (a_Encoding) {
    case TIniEncoding::Utf16LE:
    case TIniEncoding::Utf16BE:
        return 2;
    case TIniEncoding::Utf32LE:
    case TIniEncoding::Utf32BE:
        return 4;
    default:
        return 1;
    }
}

QStringDecoder DecoderOf(TIniEncoding a_Encoding) {
#ifndef Q_OS_WIN
    if (a_Encoding == TIniEncoding::Cp932) {
        return QStringDecoder(kCp932Name, kStrict);
    }
#endif
    return QStringDecoder(QtEncodingOf(a_Encoding), kStrict);
}

QStringEncoder EncoderOf(TIniEncoding a_Encoding) {
#ifndef Q_OS_WIN
    if (a_Encoding == TIniEncoding::Cp932) {
        return QStringEncoder(kCp932Name, kStrict);
    }
#endif
    return QStringEncoder(QtEncodingOf(a_Encoding), kStrict);
}

// Decodes all of a_Bytes; false when the converter is missing or a byte sequence is invalid.
bool Decode(TIniEncoding a_Encoding, const QByteArray& a_Bytes, QString& a_Text) {
#ifdef Q_OS_WIN
    if (a_Encoding == TIniEncoding::Cp932) {
        std::optional<QString> text = DecodeCp932_Windows(a_Bytes);
        a_Text = text.value_or(QString());
        return text.has_value();
    }
#endif
    QStringDecoder decoder = DecoderOf(a_Encoding);
    if (!decoder.isValid()) {
        return false;
    }
    // The decoders drop an incomplete last code unit without an error.
    const qsizetype unit = UnitSizeOf(a_Encoding);
    if (a_Bytes.size() % unit != 0) {
        return false;
    }
    a_Text = decoder.decode(a_Bytes);
    // The UTF-16 and UTF-32 decoders pass a surrogate code unit or code point through without
    // an error; such a text could not be written back as it was read.
    return !decoder.hasError() && a_Text.isValidUtf16();
}

// Encodes without a mark; false when a character cannot be encoded.
bool Encode(TIniEncoding a_Encoding, const QString& a_Text, QByteArray& a_Bytes) {
#ifdef Q_OS_WIN
    if (a_Encoding == TIniEncoding::Cp932) {
        std::optional<QByteArray> bytes = EncodeCp932_Windows(a_Text);
        a_Bytes = bytes.value_or(QByteArray());
        return bytes.has_value();
    }
#endif
    QStringEncoder encoder = EncoderOf(a_Encoding);
    if (!encoder.isValid()) {
        return false;
    }
    a_Bytes = encoder.encode(a_Text);
    return !encoder.hasError();
}

void SetError(QString* a_Error, const QString& a_Text) {
    if (a_Error) {
        *a_Error = a_Text;
    }
}

const QString& NoPathError() {
    static const QString text = QStringLiteral("設定ファイルの場所が決まっていません。");
    return text;
}

} // namespace

QString GetCaption_IniEncoding(TIniEncoding a_Encoding) {
    switch (a_Encoding) {
    case TIniEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TIniEncoding::Utf8Bom:
        return QStringLiteral("UTF-8 (BOM)");
    case TIniEncoding::Utf16LE:
        return QStringLiteral("UTF-16 LE");
    case TIniEncoding::Utf16BE:
        return QStringLiteral("UTF-16 BE");
    case TIniEncoding::Utf32LE:
        return QStringLiteral("UTF-32 LE");
    case TIniEncoding::Utf32BE:
        return QStringLiteral("UTF-32 BE");
    case TIniEncoding::Cp932:
        return QStringLiteral("CP932");
    }
    return QString();
}

void TIniDocument::SetText(const QString& a_Text) {
    f_Preamble.clear();
    f_Sections.clear();
    f_SectionNameCount.clear();
    // A line ends at LF, at CR LF and at a CR alone: the writer turns a CR inside a value into a
    // blank for the same reason, so what is read is what a save writes back.
    QString text = a_Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = TrimBlanks(line);
        if (trimmed.isEmpty()) {
            continue;
        }
        const qsizetype close = trimmed.indexOf(u']');
        if (trimmed.startsWith(u'[') && close > 0) {
            f_Sections.push_back({line, TrimBlanks(trimmed.mid(1, close - 1)), {}});
            CountSectionName(f_Sections.back().Name, 1);
            continue;
        }
        TLine entry{line, KeyOfLine(trimmed)};
        if (f_Sections.empty()) {
            f_Preamble.push_back(std::move(entry));
        } else {
            f_Sections.back().Lines.push_back(std::move(entry));
        }
    }
}

QString TIniDocument::Text() const {
    QString text;
    const auto put = [&text](const QString& a_Line) {
        text += a_Line;
        text += QStringLiteral("\r\n");
    };
    for (const TLine& line : f_Preamble) {
        put(line.Text);
    }
    for (const TSection& section : f_Sections) {
        put(section.Header);
        for (const TLine& line : section.Lines) {
            put(line.Text);
        }
        put(QString());
    }
    return text;
}

namespace {

// Finds the encoding of a file's bytes as described at TIniEncoding and decodes them.
bool DetectAndDecode(const QByteArray& a_Bytes, TIniEncoding& a_Encoding, QString& a_Text,
                     QString* a_Error) {
    a_Encoding = TIniEncoding::Utf8;
    qsizetype bomSize = 0;
    for (const TBom& bom : Boms()) {
        if (a_Bytes.startsWith(bom.Bytes)) {
            a_Encoding = bom.Encoding;
            bomSize = bom.Bytes.size();
            break;
        }
    }
    const QByteArray body = a_Bytes.mid(bomSize);
    if (bomSize == 0 && !Decode(TIniEncoding::Utf8, body, a_Text)) {
        a_Encoding = TIniEncoding::Cp932;
        if (!Decode(a_Encoding, body, a_Text)) {
            SetError(a_Error, QStringLiteral("UTF-8 でも CP932 でもない文字があります。"));
            return false;
        }
    } else if (bomSize > 0 && !Decode(a_Encoding, body, a_Text)) {
        SetError(a_Error, QStringLiteral("%1 として読めない文字があります。")
                              .arg(GetCaption_IniEncoding(a_Encoding)));
        return false;
    }
    return true;
}

// The bytes of a_Text in a_Encoding with its mark, when a reader finds that same text in them:
// the mark must not read as another one (a UTF-16 LE text that begins with U+0000 looks like
// UTF-32 LE), bytes without mark must not read as UTF-8 unless they are UTF-8, and no converter
// fallback may have changed a character.
std::optional<QByteArray> BytesThatReadBack(TIniEncoding a_Encoding, const QString& a_Text) {
    QByteArray body;
    if (!Encode(a_Encoding, a_Text, body)) {
        return std::nullopt;
    }
    QByteArray bytes = BomOf(a_Encoding) + body;
    TIniEncoding found = TIniEncoding::Utf8;
    QString back;
    if (!DetectAndDecode(bytes, found, back, nullptr) || back != a_Text) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

bool TIniDocument::SetBytes(const QByteArray& a_Bytes, QString* a_Error) {
    *this = TIniDocument();
    TIniEncoding encoding = TIniEncoding::Utf8;
    QString text;
    if (!DetectAndDecode(a_Bytes, encoding, text, a_Error)) {
        return false;
    }
    SetText(text);
    f_Encoding = encoding;
    return true;
}

bool TIniDocument::GetBytes(QByteArray& a_Bytes, TIniEncoding* a_UsedEncoding,
                            QString* a_Error) const {
    const QString text = Text();
    // UTF-8 with mark holds every text and always reads back as written.
    for (const TIniEncoding encoding : {f_Encoding, TIniEncoding::Utf8Bom}) {
        if (std::optional<QByteArray> bytes = BytesThatReadBack(encoding, text)) {
            a_Bytes = std::move(*bytes);
            if (a_UsedEncoding) {
                *a_UsedEncoding = encoding;
            }
            return true;
        }
    }
    SetError(a_Error, QStringLiteral("%1 で書けない文字があります。")
                          .arg(GetCaption_IniEncoding(TIniEncoding::Utf8Bom)));
    return false;
}

bool TIniDocument::LoadFromFile(const QString& a_FileFullPath, QString* a_Error) {
    *this = TIniDocument();
    if (a_FileFullPath.isEmpty()) {
        SetError(a_Error, NoPathError());
        return false;
    }
    const QFileInfo info(a_FileFullPath);
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    QFile file(a_FileFullPath);
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(a_Error, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        SetError(a_Error, file.errorString());
        return false;
    }
    QString reason;
    if (!SetBytes(bytes, &reason)) {
        SetError(a_Error, reason);
        return false;
    }
    return true;
}

bool TIniDocument::SaveToFile(const QString& a_FileFullPath, QString* a_Error) const {
    if (a_FileFullPath.isEmpty()) {
        SetError(a_Error, NoPathError());
        return false;
    }
    QByteArray bytes;
    QString reason;
    if (!GetBytes(bytes, nullptr, &reason)) {
        SetError(a_Error, reason);
        return false;
    }
    const QFileInfo info(a_FileFullPath);
    if (!QFileInfo(info.absolutePath()).isDir()) {
        SetError(a_Error, QStringLiteral("ファイルを置くフォルダーがありません。"));
        return false;
    }
    if (info.exists() && !info.isWritable()) {
        SetError(a_Error, QStringLiteral("読み取り専用です。"));
        return false;
    }
    QSaveFile file(a_FileFullPath);
    if (!file.open(QIODevice::WriteOnly)) {
        SetError(a_Error, file.errorString());
        return false;
    }
    // QSaveFile::commit() does not notice a buffered write that fell short (a full disk), so
    // every byte is checked to have reached the file before the old one is replaced. Leaving
    // without commit() discards the new file.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        SetError(a_Error, file.errorString());
        return false;
    }
    if (!file.commit()) {
        SetError(a_Error, file.errorString());
        return false;
    }
    return true;
}

QStringList TIniDocument::SectionNames() const {
    QStringList names;
    for (const TSection& section : f_Sections) {
        names.append(section.Name);
    }
    return names;
}

void TIniDocument::CountSectionName(const QString& a_Name, int a_Delta) {
    const QString key = a_Name.toCaseFolded();
    const int count = f_SectionNameCount.value(key) + a_Delta;
    if (count > 0) {
        f_SectionNameCount.insert(key, count);
    } else {
        f_SectionNameCount.remove(key);
    }
}

const TIniDocument::TSection* TIniDocument::FindSection(const QString& a_Section) const {
    const int count = f_SectionNameCount.value(a_Section.toCaseFolded());
    if (count == 0) {
        return nullptr;
    }
    // A name that only one section bears is looked for from where the last look-up ended: a
    // reader or writer that goes through the sections in order finds each at once. With more
    // than one section of the name, the first one counts.
    const std::size_t size = f_Sections.size();
    const std::size_t start = count == 1 && f_LastFound < size ? f_LastFound : 0;
    for (std::size_t n = 0; n < size; ++n) {
        const std::size_t i = (start + n) % size;
        if (SameName(f_Sections[i].Name, a_Section)) {
            f_LastFound = i;
            return &f_Sections[i];
        }
    }
    return nullptr;
}

TIniDocument::TSection* TIniDocument::FindSection(const QString& a_Section) {
    return const_cast<TSection*>(std::as_const(*this).FindSection(a_Section));
}

const TIniDocument::TLine* TIniDocument::FindKey(const TSection& a_Section, const QString& a_Key) {
    for (const TLine& line : a_Section.Lines) {
        if (!line.Key.isEmpty() && SameName(line.Key, a_Key)) {
            return &line;
        }
    }
    return nullptr;
}

bool TIniDocument::HasSection(const QString& a_Section) const {
    return FindSection(a_Section) != nullptr;
}

bool TIniDocument::HasKey(const QString& a_Section, const QString& a_Key) const {
    return Value(a_Section, a_Key).has_value();
}

std::optional<QString> TIniDocument::Value(const QString& a_Section, const QString& a_Key) const {
    const TSection* section = FindSection(a_Section);
    const TLine* line = section ? FindKey(*section, a_Key) : nullptr;
    if (!line) {
        return std::nullopt;
    }
    return ValueOfLine(line->Text);
}

QString TIniDocument::ReadString(const QString& a_Section, const QString& a_Key,
                                 const QString& a_Default) const {
    return Value(a_Section, a_Key).value_or(a_Default);
}

int TIniDocument::ReadInteger(const QString& a_Section, const QString& a_Key, int a_Default) const {
    const std::optional<QString> value = Value(a_Section, a_Key);
    return value ? StrToNumberDef(*value, a_Default) : a_Default;
}

void TIniDocument::WriteString(const QString& a_Section, const QString& a_Key,
                               const QString& a_Value) {
    TSection* section = FindSection(a_Section);
    if (!section) {
        InsertSection(SectionCount(), a_Section);
        section = &f_Sections.back();
    }
    QString value = a_Value;
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    TLine entry{a_Key + u'=' + value, a_Key};
    const TLine* existing = FindKey(*section, a_Key);
    if (existing) {
        section->Lines[std::size_t(existing - section->Lines.data())] = std::move(entry);
    } else {
        section->Lines.push_back(std::move(entry));
    }
}

void TIniDocument::WriteInteger(const QString& a_Section, const QString& a_Key, int a_Value) {
    WriteString(a_Section, a_Key, QString::number(a_Value));
}

int TIniDocument::EraseSections(const std::function<bool(const QString&)>& a_Match) {
    // One pass that keeps the order of the remaining sections.
    int first = -1;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < f_Sections.size(); ++i) {
        if (a_Match(f_Sections[i].Name)) {
            CountSectionName(f_Sections[i].Name, -1);
            if (first < 0) {
                first = int(i);
            }
        } else {
            if (kept != i) {
                f_Sections[kept] = std::move(f_Sections[i]);
            }
            ++kept;
        }
    }
    f_Sections.resize(kept);
    return first;
}

int TIniDocument::EraseSection(const QString& a_Section) {
    return EraseSections(
        [&a_Section](const QString& a_Name) { return SameName(a_Name, a_Section); });
}

void TIniDocument::InsertSection(int a_Position, const QString& a_Section) {
    const int position = std::clamp(a_Position, 0, SectionCount());
    f_Sections.insert(f_Sections.begin() + position,
                      TSection{u'[' + a_Section + u']', a_Section, {}});
    CountSectionName(a_Section, 1);
    f_LastFound = std::size_t(position);
}

bool UpdateIniFile(const QString& a_FileFullPath,
                   const std::function<void(TIniDocument&)>& a_Change, QString* a_Error) {
    TIniDocument document;
    if (!document.LoadFromFile(a_FileFullPath, a_Error)) {
        return false;
    }
    a_Change(document);
    return document.SaveToFile(a_FileFullPath, a_Error);
}
