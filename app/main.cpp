#include "unt_main.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Tfrm_Main window(cycle::WorkstationConfig::fromBuild());
    window.show();
    return application.exec();
}
