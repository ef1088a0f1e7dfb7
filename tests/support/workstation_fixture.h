#pragma once

#include "cycle/workstation.h"
#include "raw_responder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>

// A home folder of the program in a temporary folder, with helpers to read what it wrote there.
class TestHome {
public:
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // A configuration whose address service is refused at once, unless the test sets its own.
    WorkstationConfig config() const {
        WorkstationConfig config;
        config.programDirectory = path();
        config.addressService = {QStringLiteral("https://127.0.0.1:%1").arg(loopback::unusedPort()),
                                 QByteArrayLiteral("test-key")};
        config.timings.httpStepTimeoutSeconds = 5;
        return config;
    }

    void writeSettings(const QByteArray& text) const { writeFile(QStringLiteral("CCTV_Config.ini"), text); }

    void writeFile(const QString& name, const QByteArray& bytes) const {
        QDir(path()).mkpath(QFileInfo(filePath(name)).path());
        QFile file(filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }

    QByteArray readFile(const QString& name) const {
        QFile file(filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The operation log's entries without their date prefix ("yyyy.mm.dd hh:nn:ss : ").
    QStringList logMessages() const {
        QStringList messages;
        QStringDecoder utf8(QStringDecoder::Utf8); // drops the byte-order mark
        const QString text = utf8.decode(readFile(QStringLiteral("log/cctv_upload.log")));
        for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            messages.append(line.mid(22));
        return messages;
    }

private:
    QTemporaryDir m_dir;
};
