// A small fleet of real programs through a power cut, once moving in step and once spread out: the
// storage server meets fewer uploads at once when the stations spread their passes. Only the
// comparison is asserted; bench_fleet prints the figures for a larger fleet, and an outage too.
#include "fleet_run.h"

#include <QTest>

class FleetTest : public QObject {
    Q_OBJECT

private slots:
    void spreadingLowersThePeak() {
        FleetShape shape;
        // Each upload held a quarter second against offsets spread over three: in step they meet,
        // spread they mostly miss each other, also on a loaded machine.
        shape.tickMs = 9000;
        shape.holdMs = 250;
        shape.outage = false;
        shape.spreading = false;
        QString problem;
        const std::optional<FleetFigures> inStep =
            runFleet(shape, builtProgram(PROGRAM_RUNNER_FILE), problem);
        QVERIFY2(inStep, qPrintable(problem));
        shape.spreading = true;
        const std::optional<FleetFigures> spread =
            runFleet(shape, builtProgram(PROGRAM_RUNNER_FILE), problem);
        QVERIFY2(spread, qPrintable(problem));
        const QString figures = QStringLiteral("peak after the power cut %1 against %2 in step")
                                    .arg(spread->powerCutPeak)
                                    .arg(inStep->powerCutPeak);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(spread->powerCutPeak < inStep->powerCutPeak, qPrintable(figures));
    }
};

QTEST_GUILESS_MAIN(FleetTest)
#include "fleet_test.moc"
