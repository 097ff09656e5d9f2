// A PDF file written by hand for tests that need what a PDF library will not
// write (pages beyond its size caps, bare structures): the objects numbered
// from 1 in the order given, object 1 the catalog, with a cross-reference
// table and trailer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kvtest {

inline std::string pdf_document(const std::vector<std::string>& objects) {
    // A cross-reference entry is 20 bytes; the buffer holds the NUL too.
    constexpr size_t kXrefEntryBytes = 21;
    std::string body = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(body.size());
        body += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = body.size();
    const std::string size = std::to_string(objects.size() + 1);
    body += "xref\n0 " + size + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[kXrefEntryBytes];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        body += line;
    }
    return body + "trailer << /Size " + size + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

}  // namespace kvtest
