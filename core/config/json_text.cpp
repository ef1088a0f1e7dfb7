/*
 * Parses the address service's JSON answer and reads its top-level members as text, and turns an
 * answer body into text by its declared character set. JsonAnswer keeps the rapidjson document
 * behind a privately defined struct, so the header names no rapidjson type. memberText reads only
 * after a parse that succeeded: on any other document it fails as not an object. decodeAnswerText
 * gives the text that parse takes.
 */
#include "config/json_text.h"

#include <QList>
#include <QStringDecoder>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace config {

namespace {
// The one failure text for a document that is not an object. Before any parse the document is
// null, so memberText gives this text too.
const QString notAnObject = QStringLiteral("Invalid class typecast");
} // namespace

struct JsonAnswer::Document {
    rapidjson::Document json;
};

JsonAnswer::JsonAnswer() : m_document(std::make_unique<Document>()) {}

JsonAnswer::~JsonAnswer() = default;

common::Result<void> JsonAnswer::parse(const QString& text) {
    // rapidjson is given UTF-8 bytes with an explicit length, so an embedded NUL does not end the
    // input early.
    const QByteArray utf8 = text.toUtf8();
    // Numbers stay the text they were written as. The iterative parser keeps its nesting on the heap:
    // the recursive one runs out of stack on an answer of a few hundred kilobytes of "[".
    m_document->json.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag>(
        utf8.constData(), utf8.size());
    // The offset counts bytes of the UTF-8 form, not characters of the QString.
    if (m_document->json.HasParseError())
        return common::failure(
            QStringLiteral("Invalid JSON answer: %1 (offset %2)")
                .arg(QString::fromUtf8(rapidjson::GetParseError_En(m_document->json.GetParseError())))
                .arg(m_document->json.GetErrorOffset()));
    // Valid JSON such as [1] or 42 is still refused, because members are read only from an object.
    if (!m_document->json.IsObject())
        return common::failure(notAnObject);
    return {};
}

common::Result<QString> JsonAnswer::memberText(const QString& name) const {
    const QByteArray key = name.toUtf8();
    const rapidjson::Value& object = m_document->json;
    if (!object.IsObject())
        return common::failure(notAnObject);
    // Members are walked in order and the first exact, case-sensitive byte match answers, so a
    // later duplicate name is never read.
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
        if (QByteArray(member->name.GetString(), member->name.GetStringLength()) != key)
            continue;
        const rapidjson::Value& value = member->value;
        if (value.IsString())
            return QString::fromUtf8(value.GetString(), value.GetStringLength());
        if (value.IsBool())
            return value.GetBool() ? QStringLiteral("true") : QStringLiteral("false");
        // A null member succeeds with empty text, unlike a missing member, which fails.
        if (value.IsNull())
            return QString();
        // Numbers are parsed as strings and so took the IsString branch; only objects and arrays
        // reach here.
        const QString kind = value.IsObject() ? QStringLiteral("object") : QStringLiteral("array");
        return common::failure(
            QStringLiteral("Conversion from %1 to %2 is not supported").arg(kind, QStringLiteral("string")));
    }
    return common::failure(QStringLiteral("Value '%1' not found").arg(name));
}

QString decodeAnswerText(const QByteArray& body, const QByteArray& contentType) {
    QByteArray charset;
    const QList<QByteArray> parameters = contentType.split(';');
    // mid(1) skips the media type itself. Every later parameter is checked, so when charset is
    // repeated the last one wins.
    for (const QByteArray& parameter : parameters.mid(1)) {
        const QByteArray trimmed = parameter.trimmed();
        // Only the prefix ignores case. mid(8) skips the eight characters of "charset=", and
        // quotes are dropped, so charset="utf-8" gives utf-8.
        if (trimmed.toLower().startsWith("charset="))
            charset = trimmed.mid(8).replace('"', QByteArray()).trimmed();
    }
    // An image, video or audio body without a charset gives empty text, which parse then fails as
    // not JSON. Any other type defaults to UTF-8.
    if (charset.isEmpty()) {
        const QByteArray type = parameters.value(0).trimmed().toLower();
        if (type.startsWith("image") || type.startsWith("video") || type.startsWith("audio"))
            return {};
        charset = "UTF-8";
    }
    QStringDecoder decoder(charset.constData());
    // An unknown charset name falls back to UTF-8 rather than failing.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

} // namespace config
