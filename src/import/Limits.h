#pragma once
#include <QtGlobal>

namespace einvoice {

// Invoices come from outside: these bounds keep a small hostile file from filling the memory or
// keeping the program busy. A real invoice is far below each (a utility's XML with its PDF copy
// is well under a few megabytes, and the tax portal's ZIP holds at most some thousand invoices).
struct Limits {
    qint64 fileSize = qint64(512) << 20;    // a file given to the import
    qint64 memberSize = qint64(64) << 20;   // one file unpacked from a ZIP
    qint64 totalSize = qint64(1024) << 20;  // everything unpacked from one file given
    qint64 ratioFrom = qint64(1) << 20;     // members above this size have their ratio checked
    int ratio = 200;                        // unpacked bytes per packed byte
    int members = 20000;                    // files in one ZIP
    int zipDepth = 3;                       // ZIPs inside ZIPs
    int wrapDepth = 4;                      // signatures and base64 wrapped around the XML
    int xmlDepth = 64;                      // element nesting (an invoice needs about 10)
    qint64 xmlElements = 2000000;           // elements of one invoice
};

} // namespace einvoice
