// The help compiler's --dump: a help file printed back as help source, through the program's
// reader.
#pragma once

#include <string>

namespace varnok::helpc {

struct DumpResult {
    bool ok = false;
    std::string text; // the source on success, the reader's message otherwise
};

// Every topic as verbatim lines with explicit page breaks, so that compiling the dump of a file
// that this compiler wrote gives the same file again. Topics that cannot be shown are noted in
// comments.
DumpResult dumpHelpFile(const std::string& path);

} // namespace varnok::helpc
