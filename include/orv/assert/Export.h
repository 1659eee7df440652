// ORV_ASSERT_API marks the declarations that this library exports.
#ifndef ORV_ASSERT_EXPORT_H_
#define ORV_ASSERT_EXPORT_H_

#include "orv/Export.h"

#ifdef ORV_ASSERT_BUILDING
#define ORV_ASSERT_API ORV_SYMBOL_EXPORT
#else
#define ORV_ASSERT_API ORV_SYMBOL_IMPORT
#endif

#endif  // ORV_ASSERT_EXPORT_H_
