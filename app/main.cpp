#include "program_start.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const ProgramStart start(cycle::WorkstationConfig::fromBuild());
    return start.window() ? application.exec() : 0;
}
