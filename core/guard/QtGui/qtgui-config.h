// Found before Qt's own header whenever core code pulls in a GUI header.
#error "the core library links QtCore and libcurl only: GUI headers belong to app/"
