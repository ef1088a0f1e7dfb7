// Found before Qt's own header whenever core code pulls in a widget header.
#error "the core library links QtCore and libcurl only: widget headers belong to app/"
