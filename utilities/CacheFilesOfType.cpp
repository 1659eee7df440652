// The library's one instantiation of the document cache, compiled here so
// that the template is checked with the library's own code.
#include "orv/utilities/CacheFilesOfType.h"

#include "orv/format/localization/XmlDocument.h"

template class orv::utilities::CacheFilesOfType<orv::format::localization::XmlDocument>;
