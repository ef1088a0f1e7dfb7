#pragma once

#include <QString>

#include "common/result.h"

#include <memory>

namespace config {

// The address service's answer: a JSON object whose members are read by name as text, numbers
// exactly as written.
class JsonAnswer {
public:
    JsonAnswer();
    ~JsonAnswer();

    // A failure text when the text is not JSON, or is JSON but not an object.
    common::Result<void> parse(const QString& text);

    // The first member named exactly name: a string's contents, a number as written, "true",
    // "false", or empty for null. An object or array member, or a missing one, is a failure.
    common::Result<QString> memberText(const QString& name) const;

private:
    struct Document;
    std::unique_ptr<Document> m_document;
};

// The text of an answer body, by the character set its Content-Type declares (UTF-8 when none);
// an image, video or audio body without a declared character set gives no text.
QString decodeAnswerText(const QByteArray& body, const QByteArray& contentType);

} // namespace config
