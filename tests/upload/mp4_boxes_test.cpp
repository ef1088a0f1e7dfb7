// The box check a clip goes through before it is sent: whole clips pass, damaged ones fail with
// the reason the operator reads.
#include "recording_files.h"
#include "test_system.h"

#include "platform/platform.h"
#include "upload/damaged_clip.h"
#include "upload/mp4_boxes.h"
#include "upload/upload_texts.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

using namespace upload;

namespace {

// A box whose size is in the 64-bit field after its type.
QByteArray largeBox(const char* type, const QByteArray& payload, quint64 size = 0) {
    QByteArray header(16, '\0');
    qToBigEndian(quint32(1), header.data());
    std::memcpy(header.data() + 4, type, 4);
    qToBigEndian(size ? size : quint64(16 + payload.size()), header.data() + 8);
    return header + payload;
}

// A last box whose size field is 0: it runs to the end of the file.
QByteArray lastBox(const char* type, const QByteArray& payload) {
    QByteArray box = mp4Box(type, payload);
    std::fill_n(box.data(), 4, '\0');
    return box;
}

// A box whose size field says something else than its length.
QByteArray misstatedBox(const char* type, const QByteArray& payload, quint32 size) {
    QByteArray box = mp4Box(type, payload);
    qToBigEndian(size, box.data());
    return box;
}

const QByteArray ftyp = mp4Box("ftyp", QByteArrayLiteral("isom\0\0\x02\0isommp41"));
const QByteArray moov = mp4Box("moov", mp4Box("mvhd", QByteArray(100, '\0')));
// Media bytes that are no box header: a size that misleads the walk lands on them.
const QByteArray media = QByteArray(3000, '\x80');
const QByteArray mdat = mp4Box("mdat", media);

// A clip of more than 4 GiB that is all headers and gaps: the gaps read as zeros and every byte
// served is counted, so reading the media would show.
class HollowClip : public QIODevice {
public:
    HollowClip(QByteArray head, qint64 gap, QByteArray tail)
        : m_head(std::move(head)), m_gap(gap), m_tail(std::move(tail)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return m_head.size() + m_gap + m_tail.size(); }
    qint64 bytesServed() const { return m_served; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 start = pos();
        const qint64 count = std::min(maxSize, size() - start);
        for (qint64 i = 0; i < count; ++i) {
            const qint64 at = start + i;
            const qint64 tailStart = m_head.size() + m_gap;
            data[i] = at < m_head.size() ? m_head.at(at) : at >= tailStart ? m_tail.at(at - tailStart) : '\0';
        }
        m_served += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_head;
    qint64 m_gap;
    QByteArray m_tail;
    qint64 m_served = 0;
};

} // namespace

class Mp4BoxesTest : public QObject {
    Q_OBJECT

private slots:
    void clips_data() {
        QTest::addColumn<QByteArray>("clip");
        QTest::addColumn<QString>("reason"); // empty: the clip is whole

        const QByteArray whole = ftyp + mdat + moov;
        QTest::newRow("moov at the end") << whole << QString();
        QTest::newRow("moov at the front") << ftyp + moov + mdat << QString();
        QTest::newRow("64-bit size") << ftyp + largeBox("mdat", media) + moov << QString();
        QTest::newRow("64-bit size, last box") << ftyp + moov + largeBox("mdat", media) << QString();
        QTest::newRow("size 0, last box") << ftyp + moov + lastBox("mdat", media) << QString();
        QTest::newRow("older layout without ftyp") << mp4Box("wide") + mdat + moov << QString();

        const qsizetype mdatStart = ftyp.size();
        QTest::newRow("cut inside the first header") << whole.left(5) << upload_texts::notMp4;
        QTest::newRow("cut inside ftyp") << whole.left(mdatStart - 4) << upload_texts::truncatedBox;
        QTest::newRow("cut inside a box header") << whole.left(mdatStart + 4) << upload_texts::truncatedBox;
        QTest::newRow("cut inside the media") << whole.left(mdatStart + 100) << upload_texts::truncatedBox;
        QTest::newRow("cut before moov") << whole.left(mdatStart + mdat.size()) << upload_texts::noMoov;
        QTest::newRow("cut inside moov") << whole.chopped(10) << upload_texts::truncatedBox;
        QTest::newRow("cut inside a 64-bit header")
            << ftyp + largeBox("mdat", media).left(12) << upload_texts::truncatedBox;
        QTest::newRow("64-bit size past the end")
            << ftyp + moov + largeBox("mdat", media, quint64(1) << 40) << upload_texts::truncatedBox;

        QTest::newRow("no moov") << ftyp + mdat << upload_texts::noMoov;
        QTest::newRow("size 0 media, no moov")
            << ftyp + lastBox("mdat", media + moov) << upload_texts::noMoov;
        QTest::newRow("bytes after the last box") << whole + "abc" << upload_texts::truncatedBox;
        QTest::newRow("zeros after the last box") << whole + QByteArray(16, '\0') << upload_texts::invalidBox;
        QTest::newRow("size short of its box")
            << ftyp + misstatedBox("mdat", media, 108) + moov << upload_texts::invalidBox;
        QTest::newRow("size below a header")
            << ftyp + misstatedBox("free", {}, 4) + moov << upload_texts::invalidBox;
        QTest::newRow("64-bit size below its header")
            << ftyp + largeBox("free", {}, 8) + moov << upload_texts::invalidBox;

        QTest::newRow("empty file") << QByteArray() << upload_texts::emptyClip;
        QTest::newRow("text") << QByteArray("Hello, this is no video at all.\r\n") << upload_texts::notMp4;
        QTest::newRow("jpeg") << QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000")
                              << upload_texts::notMp4;
    }
    void clips() {
        QFETCH(QByteArray, clip);
        QFETCH(QString, reason);
        QBuffer buffer(&clip);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const auto checked = CheckMp4Boxes(buffer);
        QCOMPARE(checked.failure(), reason);
        QCOMPARE(checked.ok(), reason.isEmpty());
    }

    // Only the headers are read, however long the media: a 5 GiB clip costs a few dozen bytes.
    void largeClipIsReadByItsHeaders_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("reason");
        QTest::newRow("whole") << moov << QString();
        QTest::newRow("cut inside moov") << moov.chopped(1) << upload_texts::truncatedBox;
    }
    void largeClipIsReadByItsHeaders() {
        QFETCH(QByteArray, tail);
        QFETCH(QString, reason);
        constexpr qint64 gap = qint64(5) << 30;
        HollowClip clip(ftyp + largeBox("mdat", {}, quint64(16 + gap)), gap, tail);
        const auto checked = CheckMp4Boxes(clip);
        QCOMPARE(checked.failure(), reason);
        QVERIFY2(clip.bytesServed() <= 64, qPrintable(QString::number(clip.bytesServed())));
    }

    void clipFiles() {
        QTemporaryDir dir;
        const QString whole = dir.filePath("1234567890_1.mp4");
        const QString cut = dir.filePath("1234567890_2.mp4");
        QVERIFY(writeBytes(whole, mp4Clip("media")));
        QVERIFY(writeBytes(cut, mp4Clip("media").chopped(1)));
        QVERIFY(checkClipBoxes(platform::nativePath(whole)).ok());
        QCOMPARE(checkClipBoxes(platform::nativePath(cut)).failure(), upload_texts::truncatedBox);
        QCOMPARE(checkClipBoxes(platform::nativePath(dir.filePath("missing.mp4"))).failure(),
                 upload_texts::clipNotRead);
    }

    // A pipe is not read at all: opening it would wait for a writer.
    void pipeIsNotRead() {
        if (const char* why = test_system::whyNoPipesInFolders())
            QSKIP(why);
        QTemporaryDir dir;
        const QString pipe = dir.filePath("pipe_1.mp4");
        QVERIFY(test_system::makeNamedPipe(pipe));
        QCOMPARE(checkClipBoxes(platform::nativePath(pipe)).failure(), upload_texts::clipNotRead);
    }
};

QTEST_GUILESS_MAIN(Mp4BoxesTest)
#include "mp4_boxes_test.moc"
