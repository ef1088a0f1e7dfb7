// The address service's answer. The first byte picks what the rest is:
//   0: a Content-Type line, a line feed and the body, read as the program reads an answer;
//   1: choices for an answer the target writes itself (names, values, escapes, nesting, character
//      set), so that what memberText must give is known;
//   2: choices for a Content-Type header and a body, for the character set rules alone.
#include "fuzz_support.h"

#include "config/json_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <vector>

using namespace config;

using fuzz::require;
using namespace Qt::Literals::StringLiterals;

namespace {

// The member names the program asks for; they are checked in every parsed answer.
const QStringList programNames{u"CCTV_BaseURL_New"_s, u"CCTV_List_Upload_New"_s};

// What a member must read as: its text, or the failure that says why it has none.
struct TextOrFailure {
    QString text;
    QString failure;
};

TextOrFailure readMember(const JsonAnswer& answer, const QString& name) {
    const common::Result<QString> value = answer.memberText(name);
    return value ? TextOrFailure{value.value(), {}} : TextOrFailure{{}, value.failure()};
}

void checkMember(const JsonAnswer& answer, const QString& name) {
    const common::Result<QString> value = answer.memberText(name);
    // A member either succeeds with no failure text or fails with a nonempty one, never both.
    require(value.ok() != !value.failure().isEmpty(), "a member gives its text or a failure");
}

void checkReceived(const QByteArray& input) {
    // With no newline the index is -1, so mid(0) takes the whole input as the body and the content
    // type is empty.
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray() : input.left(newline);
    const QString text = decodeAnswerText(input.mid(newline + 1), contentType);
    JsonAnswer answer;
    if (const auto parsed = answer.parse(text); !parsed) {
        const QString& failure = parsed.failure();
        require(failure.startsWith(u"Invalid JSON answer: "_s) || failure == u"Invalid class typecast"_s,
                "a refused answer says why");
        return;
    }
    for (const QString& name : programNames)
        checkMember(answer, name);
    // Quoted pieces of the text are likely member names.
    const QStringList pieces = text.split(u'"');
    // Pieces at odd indexes lie between quotes; at most eight of them are checked, from index 1 to
    // 15.
    for (qsizetype i = 1; i < std::min<qsizetype>(pieces.size(), 16); i += 2)
        checkMember(answer, pieces.at(i));
}

QString fuzzText(FuzzedDataProvider& choices, size_t maxBytes) {
    // Up to maxBytes bytes from the provider, decoded as UTF-8.
    return QString::fromStdString(choices.ConsumeRandomLengthString(maxBytes));
}

// Writes JSON from the choices, escaping in the ways a server might.
class AnswerWriter {
public:
    // m_escapes is a byte of flags: 1 escapes characters above 0x7E, 2 escapes "/", 4 uses short
    // escapes where one exists, and 8 writes hex in upper case. The blank is picked once and goes
    // between every token.
    explicit AnswerWriter(FuzzedDataProvider& choices)
        : m_choices(choices), m_escapes(choices.ConsumeIntegral<quint8>()),
          m_blank(std::array{u""_s, u" "_s, u"\r\n\t "_s, u"\n"_s}[choices.ConsumeIntegralInRange(0, 3)]) {}

    const QString& blank() const { return m_blank; }

    QString string(const QString& text) const {
        QString written = u"\""_s;
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            // Control characters below 0x20 are always escaped, whatever the flags say.
            const bool asUnicode =
                unit < 0x20 || ((m_escapes & 1) && unit > 0x7E) || ((m_escapes & 2) && unit == u'/');
            // A quote or a backslash always gets a backslash, regardless of the flags.
            if (unit == u'"' || unit == u'\\') {
                written += u'\\';
                written += c;
            } else if (!asUnicode) {
                written += c;
            } else if ((m_escapes & 4) && shortEscape(unit)) {
                written += u'\\';
                written += QChar(shortEscape(unit));
            } else {
                // Four zero-padded hex digits: 0xE9 becomes "00e9", or "00E9" with flag 8.
                const QString hex = u"%1"_s.arg(quint16(unit), 4, 16, QChar(u'0'));
                written += u"\\u"_s + ((m_escapes & 8) ? hex.toUpper() : hex);
            }
        }
        return written + u'"';
    }

    QString number() {
        QString written = m_choices.ConsumeBool() ? u"-"_s : QString();
        // The integer part has 1 to 24 digits, and the first is nonzero when there is more than
        // one, so "0" appears only on its own and never as a leading zero.
        const int whole = m_choices.ConsumeIntegralInRange(1, 24);
        written += digits(whole, whole > 1);
        if (m_choices.ConsumeBool())
            written += u'.' + digits(m_choices.ConsumeIntegralInRange(1, 24), false);
        // RapidJSON refuses a number beyond a double's range even when it keeps the number's text,
        // so the exponents stay well inside it.
        if (m_choices.ConsumeBool()) {
            // Exponents get one or two digits, such as "E-99", far inside a double's range.
            written += std::array{u"e"_s, u"E-"_s, u"e+"_s}[m_choices.ConsumeIntegralInRange(0, 2)];
            written += digits(m_choices.ConsumeIntegralInRange(1, 2), false);
        }
        return written;
    }

    // Nesting far deeper than any real answer: an answer is untrusted input.
    QString nested(bool objects) {
        // The depth is 2^k plus 0 to 3, for k from 0 to 18, giving at most 262147. Objects nest
        // one more level than depth because of the innermost "{}".
        const int depth =
            (1 << m_choices.ConsumeIntegralInRange(0, 18)) + m_choices.ConsumeIntegralInRange(0, 3);
        if (objects)
            return u"{\"a\":"_s.repeated(depth) + u"{}"_s + u"}"_s.repeated(depth);
        return u"["_s.repeated(depth) + u"]"_s.repeated(depth);
    }

private:
    static char16_t shortEscape(char16_t unit) {
        switch (unit) {
        case u'\b':
            return u'b';
        case u'\f':
            return u'f';
        case u'\n':
            return u'n';
        case u'\r':
            return u'r';
        case u'\t':
            return u't';
        case u'/':
            return u'/';
        default:
            return 0;
        }
    }

    // Writes count digits, drawing the first from 1 to 9 when leadingNonZero is set.
    QString digits(int count, bool leadingNonZero) {
        QString written;
        for (int i = 0; i < count; ++i) {
            const int low = i == 0 && leadingNonZero ? 1 : 0;
            written += QChar(u'0' + m_choices.ConsumeIntegralInRange(low, 9));
        }
        return written;
    }

    FuzzedDataProvider& m_choices;
    quint8 m_escapes;
    QString m_blank;
};

struct Member {
    QString name;
    TextOrFailure expected;
};

// The body and Content-Type a server could send the text as; every one must decode to the text.
QPair<QByteArray, QByteArray> sentAs(const QString& text, int way) {
    // Way 0 and any out-of-range way send UTF-8 with no character set named.
    switch (way) {
    case 1:
        return {text.toUtf8(), "application/json; charset=UTF-8"};
    case 2:
        return {QStringEncoder(QStringConverter::Utf16LE).encode(text),
                "application/json;charset=\"utf-16le\""};
    case 3:
        return {QStringEncoder(QStringConverter::Utf16BE).encode(text), "text/plain; CHARSET=UTF-16BE"};
    default:
        return {text.toUtf8(), "application/json"};
    }
}

void checkWritten(FuzzedDataProvider& choices) {
    AnswerWriter writer(choices);
    QList<Member> members;
    QStringList written;
    // Up to six members, so an empty object "{}" is also tried.
    const int count = choices.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
        QString name = fuzzText(choices, 24);
        // Later names sometimes reuse an earlier one, sometimes in upper case, which tests
        // duplicates and names that differ only in case.
        if (!members.isEmpty() && choices.ConsumeBool()) {
            name = members.at(choices.ConsumeIntegralInRange<qsizetype>(0, members.size() - 1)).name;
            if (choices.ConsumeBool())
                name = name.toUpper();
        }
        QString value;
        TextOrFailure expected;
        // Cases 5 and 6 both fall to default, so arrays come up twice as often as any other kind.
        // A null expects empty text and no failure.
        switch (choices.ConsumeIntegralInRange(0, 6)) {
        case 0:
            expected.text = fuzzText(choices, 64);
            value = writer.string(expected.text);
            break;
        case 1:
            value = expected.text = writer.number();
            break;
        case 2:
            value = expected.text = choices.ConsumeBool() ? u"true"_s : u"false"_s;
            break;
        case 3:
            value = u"null"_s;
            break;
        case 4:
            value = writer.nested(true);
            expected.failure = u"Conversion from object to string is not supported"_s;
            break;
        default:
            value = writer.nested(false);
            expected.failure = u"Conversion from array to string is not supported"_s;
            break;
        }
        members.append({name, expected});
        written << writer.blank() + writer.string(name) + writer.blank() + u':' + writer.blank() + value;
    }
    // The blank goes around braces, names and colons, but never next to a comma.
    const QString text = writer.blank() + u'{' + written.join(u',') + writer.blank() + u'}' + writer.blank();

    const auto [body, contentType] = sentAs(text, choices.ConsumeIntegralInRange(0, 3));
    require(decodeAnswerText(body, contentType) == text, "the answer decodes by its declared character set");
    JsonAnswer answer;
    require(answer.parse(text).ok(), "a well-formed object is accepted");

    // Each name is also asked with "x" appended, which is usually absent.
    QStringList asked = programNames;
    for (const Member& member : members)
        asked << member.name << member.name + u'x';
    for (const QString& name : asked) {
        // The first member whose name matches exactly, case included, decides; an upper-case
        // duplicate is a member of its own.
        const auto first = std::find_if(members.cbegin(), members.cend(),
                                        [&](const Member& member) { return member.name == name; });
        const TextOrFailure expected = first != members.cend()
                                           ? first->expected
                                           : TextOrFailure{{}, u"Value '%1' not found"_s.arg(name)};
        const TextOrFailure value = readMember(answer, name);
        require(value.text == expected.text && value.failure == expected.failure,
                "a member gives its first value's text, exactly as written");
    }
}

void checkCharacterSet(FuzzedDataProvider& choices) {
    static const std::array mediaTypes{
        "application/json", "text/plain", "",           "application/octet-stream",
        "image/png",        "Video/MP4",  "AUDIO/mpeg", "image/svg+xml"};
    static const std::array names{"charset", "Charset", "CHARSET"};
    static const std::array values{"utf-8",        "UTF-8",  "\"utf-8\"", "ISO-8859-1", "latin1", "utf-16le",
                                   "\"UTF-16BE\"", "utf-32", "x-unknown", "",           "\"\""};
    static const std::array others{"q=0.5", "boundary=x", "format=flowed", " ", ""};
    // Media indexes 4 to 7 are the picture, video and sound types.
    const size_t media = choices.ConsumeIntegralInRange<size_t>(0, mediaTypes.size() - 1);

    QList<QByteArray> parts{mediaTypes[media]};
    // Adds zero to two other parameters after the media type.
    for (int i = choices.ConsumeIntegralInRange(0, 2); i > 0; --i)
        parts << others[choices.ConsumeIntegralInRange<size_t>(0, others.size() - 1)];
    QByteArray charset;
    if (choices.ConsumeBool()) {
        const QByteArray value = values[choices.ConsumeIntegralInRange<size_t>(0, values.size() - 1)];
        const QByteArray blank = choices.ConsumeBool() ? " " : "";
        // The insertion point runs from 1 to the part count, so the character set never comes
        // before the media type.
        const qsizetype at = choices.ConsumeIntegralInRange<qsizetype>(1, parts.size());
        parts.insert(at, blank + names[choices.ConsumeIntegralInRange<size_t>(0, names.size() - 1)] + '=' +
                             value + blank);
        // Quotes are stripped from the value, so "\"\"" becomes empty and counts as no character
        // set.
        charset = QByteArray(value).replace('"', "");
    }
    const std::vector<uint8_t> rest = choices.ConsumeRemainingBytes<uint8_t>();
    const QByteArray body = fuzz::bytesOf(rest.data(), rest.size());
    const QString text = decodeAnswerText(body, parts.join(';'));

    // With no character set, a media type from index 4 on must give empty text.
    if (charset.isEmpty() && media >= 4) {
        require(text.isEmpty(), "a picture, video or sound without a character set gives no text");
        return;
    }
    // An unknown name such as x-unknown falls back to UTF-8.
    const auto encoding =
        QStringConverter::encodingForName(charset.isEmpty() ? "UTF-8" : charset.constData());
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    require(text == decoder.decode(body), "the declared character set decodes, else UTF-8");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no mode byte to pick a check.
    if (size == 0)
        return 0;
    // The provider starts after the mode byte; mode 0 reads those same bytes raw and leaves the
    // provider unused.
    FuzzedDataProvider choices(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        checkReceived(fuzz::bytesOf(data + 1, size - 1));
        break;
    case 1:
        checkWritten(choices);
        break;
    default:
        checkCharacterSet(choices);
        break;
    }
    return 0;
}
