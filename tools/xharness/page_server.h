// The static server of a page folder for the browsers of the window tests and the
// benchmark: Python's http.server on 127.0.0.1, one per process.
#pragma once

#include <string>

namespace browser {

// The address of `page` (the path after the host, e.g. "/") with `folder` served on
// 127.0.0.1, starting the server for that folder first where another or none runs; "" with
// a reason in `error` when it cannot start.
std::string pageAddress(const std::string& folder, const std::string& page, std::string& error);
// Ends the server that pageAddress started, if any: its address answers no more, as with the
// network gone. The next pageAddress starts a new one, on another port.
void stopServing();
// Whether the server of a page address from pageAddress accepts connections.
bool answers(const std::string& address);

}  // namespace browser
