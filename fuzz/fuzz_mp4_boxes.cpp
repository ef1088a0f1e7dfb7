// The MP4 box check, on any bytes as a clip's contents: it ends with a verdict whose reason is one
// of its own, reads headers only, and calls a clip whole only when its boxes chain to the end and
// one of them is moov.
#include "fuzz_support.h"

#include "upload/mp4_boxes.h"
#include "upload/upload_texts.h"

#include <QBuffer>
#include <QtEndian>

using namespace upload;

using fuzz::require;

namespace {

// Counts what the check reads.
class CountingBuffer : public QBuffer {
public:
    explicit CountingBuffer(QByteArray* bytes) : QBuffer(bytes) {}
    qint64 bytesRead = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 got = QBuffer::readData(data, maxSize);
        bytesRead += std::max<qint64>(got, 0);
        return got;
    }
};

// The boxes of a whole clip, walked the plain way: the start of each.
bool chainsWithMoov(const QByteArray& clip) {
    bool moov = false;
    qint64 position = 0;
    while (position + 8 <= clip.size()) {
        quint64 size = qFromBigEndian<quint32>(clip.constData() + position);
        if (size == 1 && position + 16 <= clip.size())
            size = qFromBigEndian<quint64>(clip.constData() + position + 8);
        else if (size == 0)
            size = quint64(clip.size() - position);
        moov = moov || clip.mid(position + 4, 4) == "moov";
        if (size < 8 || size > quint64(clip.size() - position))
            return false;
        position += qint64(size);
    }
    return moov && position == clip.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray clip = fuzz::bytesOf(data, size);
    CountingBuffer buffer(&clip);
    require(buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered), "the buffer opens");
    const auto checked = CheckMp4Boxes(buffer);
    const QStringList reasons = {upload_texts::emptyClip,  upload_texts::notMp4, upload_texts::truncatedBox,
                                 upload_texts::invalidBox, upload_texts::noMoov, upload_texts::clipNotRead};
    require(checked.ok() || reasons.contains(checked.failure()), "a failure gives one of the known reasons");
    require(!checked.ok() || chainsWithMoov(clip), "a clip called whole chains to its end and holds moov");
    require(buffer.bytesRead <= 16 * (1 + clip.size() / 8), "only box headers are read");
    return 0;
}
