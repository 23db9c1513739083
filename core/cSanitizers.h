// Which sanitizers this code is built with, as QUORL_ASAN and QUORL_TSAN (0 or
// 1), asked of the compiler in the way each one answers: GCC defines
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang answers __has_feature.
// Under AddressSanitizer it also declares the runtime's size query.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORL_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define QUORL_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUORL_ASAN)
#define QUORL_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__) && !defined(QUORL_TSAN)
#define QUORL_TSAN 1
#endif
#ifndef QUORL_ASAN
#define QUORL_ASAN 0
#endif
#ifndef QUORL_TSAN
#define QUORL_TSAN 0
#endif

#if QUORL_ASAN
#include <cstddef>
// The size of a live heap block.
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif
