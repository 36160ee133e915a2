// Where the program looks for its content, for messages: a fatal error that
// says a file is missing also says where it was looked for.
#pragma once

#include <string>

namespace Stage {

// The folders and archives mounted for reading, as "folder /x/, archive a.bar";
// "nothing mounted" when there are none.
std::string ContentLocation();

}  // namespace Stage
