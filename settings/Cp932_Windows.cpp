/*
 * Converts between bytes and text in code page 932 through the Windows conversion functions, and
 * does so strictly. The internal Decode and Encode each ask for the output size with a first call
 * and fill a buffer of that size with a second. Either one fails on invalid bytes, on characters
 * without a CP932 code, or on a size mismatch. The public functions convert one way and then back,
 * and give nothing unless that round trip returns the input exactly.
 */
#include "settings/Cp932_Windows.h"

#include <climits>
#include <windows.h>

namespace {

constexpr UINT kCodePage932 = 932;

std::optional<QString> Decode(const QByteArray& a_Bytes) {
    if (a_Bytes.isEmpty()) {
        return QString();
    }
    if (a_Bytes.size() > INT_MAX) {
        return std::nullopt;
    }
    const int size = int(a_Bytes.size());
    // A first call with no buffer returns the needed count of UTF-16 units; MB_ERR_INVALID_CHARS
    // turns an invalid byte sequence into 0 instead of a replacement character.
    const int length = MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, a_Bytes.constData(),
                                           size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    QString text(length, Qt::Uninitialized);
    if (MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, a_Bytes.constData(), size,
                            reinterpret_cast<wchar_t*>(text.data()), length) != length) {
        return std::nullopt;
    }
    return text;
}

// Without best-fit mapping, a character that has no CP932 code becomes the default character
// and is reported as such, instead of turning silently into a look-alike.
std::optional<QByteArray> Encode(const QString& a_Text) {
    if (a_Text.isEmpty()) {
        return QByteArray();
    }
    if (a_Text.size() > INT_MAX) {
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const wchar_t*>(a_Text.utf16());
    const int length = int(a_Text.size());
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, text, length, nullptr,
                                         0, nullptr, &usedDefault);
    // usedDefault set means at least one character had no CP932 code.
    if (size <= 0 || usedDefault) {
        return std::nullopt;
    }
    QByteArray bytes(size, Qt::Uninitialized);
    if (WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, text, length, bytes.data(), size,
                            nullptr, &usedDefault) != size ||
        usedDefault) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

std::optional<QString> DecodeCp932_Windows(const QByteArray& a_Bytes) {
    std::optional<QString> text = Decode(a_Bytes);
    // Bytes that decode but would not encode back to themselves are refused, so what is read can
    // be written back unchanged.
    if (!text || Encode(*text) != a_Bytes) {
        return std::nullopt;
    }
    return text;
}

std::optional<QByteArray> EncodeCp932_Windows(const QString& a_Text) {
    std::optional<QByteArray> bytes = Encode(a_Text);
    if (!bytes || Decode(*bytes) != a_Text) {
        return std::nullopt;
    }
    return bytes;
}
