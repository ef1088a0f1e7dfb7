// Makes the certificate authority the soak's program is built with, into the folder given: its
// certificate (compiled into the program) and its key (with which the soak signs its servers).
#include "test_certificate.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soak_authority FOLDER\n");
        return 2;
    }
    // Ten years ahead, and a few days back for a program clock set behind.
    const TestCertificate authority("IP:127.0.0.1", 3650, 3);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const auto& [from, name] : {std::pair{authority.authorityPath(), "authority.pem"},
                                     std::pair{authority.authorityKeyPath(), "authority-key.pem"}}) {
        QFile::remove(folder.filePath(name));
        if (!authority.isValid() || !folder.mkpath(".") || !QFile::copy(from, folder.filePath(name)))
            return 1;
    }
    return 0;
}
