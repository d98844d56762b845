#pragma once

// One server, however its address is written. The journal keys what arrived on the server's
// identity, so "HTTPS://Zelmo.Example:443/./index.php?" and "http://zelmo.example/index.php" are
// the same target and a re-run skips what the other spelling sent.

#include <string>
#include <string_view>

namespace ravlen {

// The identity: the host in lower case, ":port" only where the port is not the scheme's own
// (leading zeros dropped), and the path with "." and ".." segments resolved, "%xx" of letters,
// digits and "-._~" decoded and other "%xx" in upper case ("/" where there is none). The scheme,
// user information, query and fragment are not part of it: http and https reach the same
// account. A text that is no address gives itself back, so it is still compared as written.
std::string CanonicalServer(std::string_view address);

// The address as the journal writes it, for people to read: without user name, password,
// query or fragment ("https://zelmo.example/index.php").
std::string JournalServerText(std::string_view address);

}  // namespace ravlen
