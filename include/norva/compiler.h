/* SPDX-License-Identifier: GPL-2.0 */
/* Compiler attributes and helpers shared by every kernel source. */
#ifndef _NORVA_COMPILER_H
#define _NORVA_COMPILER_H

#ifdef __cplusplus
#define __BEGIN_DECLS extern "C" {
#define __END_DECLS }
#else
#define __BEGIN_DECLS
#define __END_DECLS
#endif

#define __aligned(x) __attribute__((__aligned__(x)))
#define __packed __attribute__((__packed__))
#define __section(s) __attribute__((__section__(s)))
#define __used __attribute__((__used__))
#define __maybe_unused __attribute__((__unused__))
#define __always_unused __attribute__((__unused__))
#define __weak __attribute__((__weak__))
#define __noreturn __attribute__((__noreturn__))
#define __cold __attribute__((__cold__))
#define __pure __attribute__((__pure__))
#define __attribute_const__ __attribute__((__const__))
#define __printf(a, b) __attribute__((__format__(printf, a, b)))
#define __scanf(a, b) __attribute__((__format__(scanf, a, b)))
#define __always_inline inline __attribute__((__always_inline__))
#define noinline __attribute__((__noinline__))
#define __noinline __attribute__((__noinline__))
#define __visible __attribute__((__externally_visible__))
#define __must_check __attribute__((__warn_unused_result__))
#define __alias(sym) __attribute__((__alias__(#sym)))
#define __naked __attribute__((__naked__))
#define __nostackprotector
#define notrace __attribute__((__no_instrument_function__))
#define __malloc __attribute__((__malloc__))
#ifndef fallthrough
#define fallthrough __attribute__((__fallthrough__))
#endif

/* Address-space annotations: checked by static analysis only. */
#define __user
#define __kernel
#define __iomem
#define __percpu
#define __rcu
#define __force
#define __bitwise

#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)

#define barrier() __asm__ __volatile__("" : : : "memory")

#define ___PASTE(a, b) a##b
#define __PASTE(a, b) ___PASTE(a, b)
#define __UNIQUE_ID(prefix) __PASTE(__PASTE(__UNIQUE_ID_, prefix), __COUNTER__)

#define __stringify_1(x...) #x
#define __stringify(x...) __stringify_1(x)

#define __same_type(a, b) __builtin_types_compatible_p(typeof(a), typeof(b))

/*
 * Single, untorn accesses that the compiler may not merge, split or move
 * across other volatile accesses.
 */
#define READ_ONCE(x) (*(const volatile __typeof__(x) *)&(x))
#define WRITE_ONCE(x, val) \
	do { *(volatile __typeof__(x) *)&(x) = (val); } while (0)

#define BUILD_BUG_ON(cond) static_assert(!(cond), "BUILD_BUG_ON: " #cond)
#define BUILD_BUG_ON_MSG(cond, msg) static_assert(!(cond), msg)

/*
 * Clang thread-safety analysis annotations; empty for GCC. A lock type is a
 * __capability; data names its lock with __guarded_by (the pointed-to data
 * with __pt_guarded_by); a function that needs a lock held says __requires,
 * one that takes or drops it for its caller __acquire_cap / __release_cap
 * (the _shared forms for the read side of a reader-writer lock), and a scoped
 * guard class is a __scoped_capability. __assert_cap tells the analysis that
 * a lock is held where it cannot see it (a lock handed over by another path).
 */
#if defined(__clang__)
#define __capability(x) __attribute__((capability(x)))
#define __scoped_capability __attribute__((scoped_lockable))
#define __guarded_by(x) __attribute__((guarded_by(x)))
#define __pt_guarded_by(x) __attribute__((pt_guarded_by(x)))
#define __requires(...) __attribute__((requires_capability(__VA_ARGS__)))
#define __requires_shared(...) __attribute__((requires_shared_capability(__VA_ARGS__)))
#define __excludes(...) __attribute__((locks_excluded(__VA_ARGS__)))
#define __acquire_cap(...) __attribute__((acquire_capability(__VA_ARGS__)))
#define __acquire_shared_cap(...) __attribute__((acquire_shared_capability(__VA_ARGS__)))
#define __release_cap(...) __attribute__((release_capability(__VA_ARGS__)))
#define __release_shared_cap(...) __attribute__((release_shared_capability(__VA_ARGS__)))
#define __release_generic_cap(...) __attribute__((release_generic_capability(__VA_ARGS__)))
#define __try_acquire_cap(...) __attribute__((try_acquire_capability(__VA_ARGS__)))
#define __try_acquire_shared_cap(...) __attribute__((try_acquire_shared_capability(__VA_ARGS__)))
#define __assert_cap(x) __attribute__((assert_capability(x)))
#define __assert_shared_cap(x) __attribute__((assert_shared_capability(x)))
#define __return_cap(x) __attribute__((lock_returned(x)))
#define __no_thread_safety_analysis __attribute__((no_thread_safety_analysis))
#else
#define __capability(x)
#define __scoped_capability
#define __guarded_by(x)
#define __pt_guarded_by(x)
#define __requires(...)
#define __requires_shared(...)
#define __excludes(...)
#define __acquire_cap(...)
#define __acquire_shared_cap(...)
#define __release_cap(...)
#define __release_shared_cap(...)
#define __release_generic_cap(...)
#define __try_acquire_cap(...)
#define __try_acquire_shared_cap(...)
#define __assert_cap(x)
#define __assert_shared_cap(x)
#define __return_cap(x)
#define __no_thread_safety_analysis
#endif

/* The lock-context spellings of the same three annotations. */
#define __must_hold(x) __requires(x)
#define __acquires(x) __acquire_cap(x)
#define __releases(x) __release_cap(x)

#endif /* _NORVA_COMPILER_H */
