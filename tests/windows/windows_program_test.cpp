// The Windows program as a station runs it: cctv-upload.exe started with auto_start=1 in a folder
// a predecessor left a day ledger in (code page 949, CR LF, Hangul names), its real window under
// Wine, the address service over HTTPS at the built-in origin, trusted through the Windows
// certificate store as a deployed station trusts it, and a storage server on loopback.
#include "build_config.h"
#include "built_in_address_service.h"
#include "recording_files.h"
#include "storage_server.h"
#include "test_certificate.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <httplib.h>

#include <thread>

#include <wincrypt.h>
#include <windows.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A path this build knows as a Unix path, as a Windows program under Wine names it.
QString fromBuildHost(const char* path) {
    return u"Z:"_s + QDir::toNativeSeparators(QString::fromUtf8(path));
}

QByteArray inCodePage949(const QString& text) {
    const std::wstring wide = text.toStdWString();
    const int size =
        ::WideCharToMultiByte(949, 0, wide.c_str(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    QByteArray bytes(size, '\0');
    ::WideCharToMultiByte(949, 0, wide.c_str(), int(wide.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// Adds the authority to the machine's trusted roots, where Schannel looks when the program names no
// authority file of its own.
bool trustInWindowsStore(const QString& authorityPem) {
    QByteArray pem = readBytes(authorityPem);
    pem.replace("-----BEGIN CERTIFICATE-----", "").replace("-----END CERTIFICATE-----", "");
    const QByteArray der = QByteArray::fromBase64(pem.simplified().replace(' ', ""));
    const HCERTSTORE store =
        ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    if (!store)
        return false;
    const bool added = ::CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.constData()), DWORD(der.size()),
        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    ::CertCloseStore(store, 0);
    return added;
}

} // namespace

class WindowsProgramTest : public QObject {
    Q_OBJECT

private slots:
    void startsByItselfAndSendsWhatThePredecessorDidNot() {
        if (::GetACP() != 949)
            QSKIP(qPrintable(u"the narrow code page is %1, not 949: run Wine with LANG=ko_KR.UTF-8 "
                             u"(scripts/test-windows does)"_s.arg(::GetACP())));
        TestCertificate certificate;
        QVERIFY(certificate.isValid());
        QVERIFY(trustInWindowsStore(certificate.authorityPath()));
        StorageServer storage;
        BuiltInAddressService service(certificate, storage.baseUrl(),
                                      QString::fromUtf8(build_config::addressOrigin), build_config::authKey);
        QVERIFY2(service.isListening(), build_config::addressOrigin);

        // The program's folder is its home: the program, its settings, and the predecessor's log folder.
        QTemporaryDir home;
        const QString program = home.filePath(u"cctv-upload.exe"_s);
        QVERIFY(QFile::copy(fromBuildHost(CCTV_PROGRAM_FILE), program));
        const QString root = home.filePath(u"recordings"_s);
        const QDate today = QDate::currentDate();
        const QString day = root + u'/' + today.toString(u"yyyyMMdd"_s);
        QVERIFY(QDir().mkpath(day));
        QVERIFY(QDir().mkpath(home.filePath(u"log"_s)));
        QVERIFY(writeBytes(home.filePath(u"CCTV_Config.ini"_s),
                           "[CCTV]\r\nsave_dir=" + QDir::toNativeSeparators(root).toLocal8Bit() +
                               "\r\ndel_day=40\r\nauto_start=1\r\n"));

        // In upload order: a large clip, one the predecessor sent, one it did not, and one whose name
        // the code page cannot hold, which goes out and is recorded escaped.
        QByteArray large(3 * 1024 * 1024 + 17, '\0');
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char((quint32(i) * 7919u) >> 3);
        const QList<std::pair<QString, QByteArray>> clips = {
            {u"1234567890_1.mp4"_s, mp4Clip(large)},
            {u"가나_1.mp4"_s, mp4Clip("sent before")},
            {u"다라_2.mp4"_s, mp4Clip("not yet")},
            {u"라\U0001F600_3.mp4"_s, mp4Clip("beyond the code page")}};
        for (const auto& [name, bytes] : clips) {
            QVERIFY(writeBytes(day + u'/' + name, bytes));
            QVERIFY(setLastWrite(day + u'/' + name, QDateTime::currentDateTime().addSecs(-30 * 60)));
        }
        const QString ledger = home.filePath(u"log/live_"_s + today.toString(u"yyyyMMdd"_s) + u".log"_s);
        const QByteArray predecessor = inCodePage949(u"가나_1.mp4=1\r\n"_s);
        QVERIFY(writeBytes(ledger, predecessor));

        QProcess station;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"QT_QPA_PLATFORM"_s); // the real window, drawn by Wine
        station.setProcessEnvironment(environment);
        station.setProgram(program);
        station.start();
        QVERIFY(station.waitForStarted());
        const QByteArray expected = predecessor + inCodePage949(u"1234567890_1.mp4=1\r\n"_s) +
                                    inCodePage949(u"다라_2.mp4=1\r\n"_s) +
                                    inCodePage949(u"라%F0%9F%98%80_3.mp4=1\r\n"_s);
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(ledger), expected, 120000);
        station.kill();
        station.waitForFinished();

        // Each recorded clip reached the server whole, under its own name; the one sent before stayed.
        const QList<StorageServer::Upload> uploads = storage.uploads();
        QCOMPARE(uploads.size(), 3);
        QCOMPARE(uploads.at(0).fileName, clips.at(0).first);
        QCOMPARE(uploads.at(0).content, clips.at(0).second);
        QCOMPARE(uploads.at(1).fileName, clips.at(2).first);
        QCOMPARE(uploads.at(1).content, clips.at(2).second);
        QCOMPARE(uploads.at(2).fileName, u"라%F0%9F%98%80_3.mp4"_s);
        QCOMPARE(uploads.at(2).content, clips.at(3).second);
    }
};

QTEST_GUILESS_MAIN(WindowsProgramTest)
#include "windows_program_test.moc"
