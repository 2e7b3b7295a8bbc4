// Outcome of every BER read and write primitive. Lengths and values are
// returned through out-parameters; the status never doubles as a length.
#pragma once

namespace MmsKit {

enum class BerStatus : int {
    Ok = 0,
    Truncated,       // the element runs past the end of the input
    BadLength,       // malformed length octets or a length-of-length beyond the limit
    BadTag,          // unexpected tag, or a tag number too long
    BadValue,        // contents that the production does not allow
    TooDeep,         // nesting beyond the depth limit
    TooMany,         // an element count that the remaining bytes cannot hold
    Overflow,        // the writer's buffer is full
};

// Short English text for logs ("truncated element", ...).
const char* BerStatusText(BerStatus status);

}  // namespace MmsKit
