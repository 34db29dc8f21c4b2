/* What each result of the library means, for a host's message on a failure. */
#ifndef EXAMPLE_RESULT_TEXT_H
#define EXAMPLE_RESULT_TEXT_H

#include "tessamere.h"

/* Maps a result code to a fixed message that opens with the code's name. The messages are string
   literals, so the caller must not free them, and the default case gives even an unlisted value a
   printable text. */
static const char *ResultText(IniResult result) {
    switch (result) {
    case IniOk:
        return "IniOk";
    case IniWriteFailed:
        return "IniWriteFailed (1): the file could not be stored (a lock held over 5 s, a full "
               "disk, no permission), or the setting would not read back as written";
    case IniBadArgument:
        return "IniBadArgument (3): a null pointer, a zero count, or a text too long for a line";
    case IniOpenFailed:
        return "IniOpenFailed (4): the file could not be opened (missing, a folder, no "
               "permission)";
    default:
        return "a result this host does not know";
    }
}

#endif
