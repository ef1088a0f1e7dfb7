// A fleet of real programs through a power cut (every station starts together) and a storage
// outage, once with the stations spreading their passes and once moving in step: the storage
// server's peak of uploads at once and the time the backlog took to drain, as ratios of the spread
// run to the run in step (tests/support/fleet_run.h; test_fleet asserts the comparison on a small
// fleet).
//
//     bench_fleet [STATIONS]
#include "fleet_run.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    FleetShape shape;
    shape.stations = argc > 1 ? std::max(2, std::atoi(argv[1])) : 16;
    shape.clipsAtStart = 3;
    shape.clipsDuringOutage = 2;
    shape.refusalsPerStation = 3;
    QString problem;
    shape.spreading = false;
    const std::optional<FleetFigures> inStep = runFleet(shape, builtProgram("program_runner"), problem);
    if (!inStep) {
        std::fprintf(stderr, "in step: %s\n", qPrintable(problem));
        return 1;
    }
    shape.spreading = true;
    const std::optional<FleetFigures> spread = runFleet(shape, builtProgram("program_runner"), problem);
    if (!spread) {
        std::fprintf(stderr, "spread: %s\n", qPrintable(problem));
        return 1;
    }
    const auto ratio = [](double spreadFigure, double inStepFigure) {
        return inStepFigure > 0 ? spreadFigure / inStepFigure : 0.0;
    };
    std::printf("%d stations, a pass every %d ms standing for three minutes\n", shape.stations, shape.tickMs);
    std::printf("after the power cut: peak of uploads at once %d spread, %d in step: ratio %.2f\n",
                spread->powerCutPeak, inStep->powerCutPeak,
                ratio(spread->powerCutPeak, inStep->powerCutPeak));
    std::printf("after the power cut: time to drain, spread / in step: ratio %.2f\n",
                ratio(double(spread->powerCutDrainMs), double(inStep->powerCutDrainMs)));
    std::printf("after the outage: peak of uploads at once %d spread, %d in step: ratio %.2f\n",
                spread->outagePeak, inStep->outagePeak, ratio(spread->outagePeak, inStep->outagePeak));
    std::printf("after the outage: time to drain, spread / in step: ratio %.2f\n",
                ratio(double(spread->outageDrainMs), double(inStep->outageDrainMs)));
    return 0;
}
