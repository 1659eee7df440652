// ORV_XML_API marks the declarations that this library exports.
#ifndef ORV_XML_EXPORT_H_
#define ORV_XML_EXPORT_H_

#include "orv/Export.h"

#ifdef ORV_XML_BUILDING
#define ORV_XML_API ORV_SYMBOL_EXPORT
#else
#define ORV_XML_API ORV_SYMBOL_IMPORT
#endif

#endif  // ORV_XML_EXPORT_H_
