// Compiled with the core's include path only; the build must stop here.
#include <QtWidgets/QPushButton>
