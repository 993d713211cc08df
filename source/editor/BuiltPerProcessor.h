#pragma once

// The editor's per-pixel loops are built for the processor they run on: on
// x86 the baseline lacks a byte shuffle and has half the vector width, and
// the animated displays run these loops over some seventy thousand pixels
// thirty times a second.
#if defined (__x86_64__) && defined (__ELF__) && ! defined (__clang__)
 #define ORLAVENT_BUILT_PER_PROCESSOR __attribute__ ((target_clones ("avx2", "sse4.1", "default")))
#else
 #define ORLAVENT_BUILT_PER_PROCESSOR
#endif

// Those loops work on vectors wider than the baseline's registers, all inlined
// into them: no such vector is passed between functions that are not.
#pragma GCC diagnostic ignored "-Wpsabi"
