#include "platform/measreader/raw_p.h"

namespace measreader {

bool openRawFile(const ValueSource &source, ParsedFile &file, std::unique_ptr<ValueSource> &values)
{
    return false;
}

} // namespace measreader
