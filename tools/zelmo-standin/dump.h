#pragma once

#include <ostream>
#include <string_view>

namespace zelmo_standin {

class Storage;

// Writes the containers, then one line per record, as compact JSON lines. Records are shown
// as received; a picture as its size and SHA-256.
void DumpStorage(Storage& storage, std::string_view application, std::ostream& out);

// One line: {"kind":"connections","accepted":N}, the connections of the server's current run.
void DumpConnections(Storage& storage, std::ostream& out);

}  // namespace zelmo_standin
