// Byte-keeping paths.
#include "NativePath.h"

#include <cstdint>

namespace mivo {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // + a byte of 0x80..0xFF

// Covers 0xDC80 to 0xDCFF. Bytes below 0x80 are valid UTF-8 by themselves and need no escape.
bool IsEscape(char16_t unit)
{
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
}

// Length of the valid UTF-8 sequence at `s` (1..4), with its code point; 0 when the
// bytes there are not one (overlong forms and encoded surrogates included).
int Utf8Sequence(const unsigned char* s, qsizetype left, char32_t& cp)
{
    const unsigned char b = s[0];
    int length = 0;
    char32_t min = 0;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    // The lead byte's high bits give the length, its low bits start the code point, and min is the
    // smallest value that needs this length. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    if ((b & 0xE0) == 0xC0) {
        length = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        // A continuation byte or one from F8 up cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the name is refused before the loop can read past it.
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (s[i] & 0x3F);
    }
    // C0 AF would decode to 0x2F, below min 0x80, and come back as one byte. ED B2 80 would decode
    // to U+DC80, which PathToNative would take for the escaped byte 80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// The reverse of Utf8Sequence: 0xE9 becomes C3 A9 again.
void AppendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.append(static_cast<char>(0xC0 | cp >> 6));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(static_cast<char>(0xE0 | cp >> 12));
        out.append(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | cp >> 18));
        out.append(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

QString PathFromNative(const QByteArray& bytes)
{
    QString path;
    path.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const int length = Utf8Sequence(s + i, bytes.size() - i, cp);
        if (length == 0) {
            // Escapes a single byte and tries again at the next, so FF 41 becomes U+DCFF followed
            // by "A".
            path.append(QChar(static_cast<char16_t>(kEscapeBase + s[i])));
            ++i;
            continue;
        }
        // A code point above 0xFFFF becomes a surrogate pair, two units of the path.
        path.append(QString::fromUcs4(&cp, 1));
        i += length;
    }
    return path;
}

QByteArray PathToNative(const QString& path)
{
    QByteArray out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        // Pairs must be tested before escapes: the low half of a real pair can lie in 0xDC80 to
        // 0xDCFF and would otherwise be written as a raw byte.
        if (QChar::isHighSurrogate(unit) && i + 1 < path.size() && QChar::isLowSurrogate(path[i + 1].unicode())) {
            AppendUtf8(out, QChar::surrogateToUcs4(unit, path[i + 1].unicode()));
            ++i;
        } else if (IsEscape(unit)) {
            out.append(static_cast<char>(unit - kEscapeBase));
        } else if (QChar::isSurrogate(unit)) {
            AppendUtf8(out, 0xFFFD); // a stray half of a pair: not a name's byte
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

QString DisplayPath(const QString& path)
{
    QString text = path;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A real pair is skipped whole. A lone surrogate, escapes included, is replaced one unit
        // for one, so the length and the index stay valid.
        const bool paired = QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode());
        if (paired)
            ++i;
        else if (QChar::isSurrogate(unit))
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

} // namespace mivo
