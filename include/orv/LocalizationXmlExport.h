// ORV_LOCALIZATIONXML_API marks the declarations that libOrvLocalizationXml
// exports. ORV_LOCALIZATIONXML_STATIC is set for code that links the
// library's objects directly (tests, tools), which neither imports nor
// exports them.
#ifndef ORV_LOCALIZATIONXMLEXPORT_H_
#define ORV_LOCALIZATIONXMLEXPORT_H_

#include "orv/Export.h"

#if defined(ORV_LOCALIZATIONXML_BUILDING)
#define ORV_LOCALIZATIONXML_API ORV_SYMBOL_EXPORT
#elif defined(ORV_LOCALIZATIONXML_STATIC)
#define ORV_LOCALIZATIONXML_API
#else
#define ORV_LOCALIZATIONXML_API ORV_SYMBOL_IMPORT
#endif

#endif  // ORV_LOCALIZATIONXMLEXPORT_H_
