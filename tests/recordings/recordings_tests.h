#pragma once

#include "recording_files.h"
#include "test_system.h"

#include "common/cancel_flag.h"
#include "common/history.h"
#include "common/home_paths.h"
#include "common/timings.h"
#include "common/work_settings.h"
#include "log/operation_log.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTime>

int runScannerTests(int argc, char** argv);
int runInvoiceNumberTests(int argc, char** argv);
int runDayListingTests(int argc, char** argv);

// The moment every test takes as "now": the middle of an ordinary working day.
inline QDateTime testNow() {
    return QDateTime(QDate(2024, 3, 5), QTime(12, 0));
}

// A engine home with its log folder and a recordings root, as after a successful start-up.
struct CoreHome {
    QTemporaryDir dir;
    common::WorkSettings state;
    common::HomePaths paths{dir.filePath(QStringLiteral("home"))};
    common::History history{[] { return testNow(); }};
    logs::OperationLog log{paths, history};
    common::Timings timings;
    common::CancelFlag closing; // never raised

    CoreHome() {
        state.recordingsRoot = dir.filePath(QStringLiteral("recordings"));
        QDir().mkpath(paths.logFolder());
        QDir().mkpath(state.recordingsRoot);
        timings.now = [] { return testNow(); };
    }

    QString dayFolder(const QDate& day) const {
        const QString path =
            state.recordingsRoot + QLatin1Char('/') + day.toString(QStringLiteral("yyyyMMdd"));
        QDir().mkpath(path);
        return path;
    }
    QString operationLogPath() const { return paths.home() + QStringLiteral("/log/cctv_upload.log"); }
};
