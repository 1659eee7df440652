// Symbol export for the Orv shared libraries.
//
// Each library defines its own API macro from these two: on Windows a
// declaration is exported while its library is being built and imported
// by everyone else; on ELF and Mach-O it is given default visibility, since
// every library is compiled with hidden visibility and exports only what is
// marked.
#ifndef ORV_EXPORT_H_
#define ORV_EXPORT_H_

#if defined(_WIN32) || defined(__CYGWIN__)
#define ORV_SYMBOL_EXPORT __declspec(dllexport)
#define ORV_SYMBOL_IMPORT __declspec(dllimport)
#else
#define ORV_SYMBOL_EXPORT __attribute__((visibility("default")))
#define ORV_SYMBOL_IMPORT __attribute__((visibility("default")))
#endif

#endif  // ORV_EXPORT_H_
