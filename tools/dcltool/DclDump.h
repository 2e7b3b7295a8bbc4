// Annotated dump of a Dcl file: the header fields, the namespace and
// wide-attribute lists, the string tables and the fragment headers, read
// field by field through a bounded cursor; then the element tree as the
// library reads it.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace DclTool {

// Writes the file layout; false (with a message on the stream) when the file
// is too short or malformed for the layout to be followed.
bool DumpLayout(const std::vector<std::uint8_t>& file, std::ostream& out);

}  // namespace DclTool
