// Pauses the leak checker for what is set up once for the process; does
// nothing in a build without the address or leak sanitizer.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define CORVESSA_LEAK_CHECKER 1
#endif
#endif
#if !defined(CORVESSA_LEAK_CHECKER) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_LEAK__))
#define CORVESSA_LEAK_CHECKER 1
#endif

#ifdef CORVESSA_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
using LeakCheckPause = __lsan::ScopedDisabler;
#else
struct LeakCheckPause {
    LeakCheckPause() {}
    LeakCheckPause(const LeakCheckPause&) = delete;
    LeakCheckPause& operator=(const LeakCheckPause&) = delete;
};
#endif
