/* Host test double: barriers as compiler fences of the host's memory model. */
#ifndef _HOST_ASM_BARRIER_H
#define _HOST_ASM_BARRIER_H

#include <norva/compiler.h>

#define isb(option) __atomic_thread_fence(__ATOMIC_SEQ_CST)
#define dsb(option) __atomic_thread_fence(__ATOMIC_SEQ_CST)
#define dmb(option) __atomic_thread_fence(__ATOMIC_SEQ_CST)
#define sev() barrier()
#define wfe() __builtin_ia32_pause()
#define wfi() __builtin_ia32_pause()

#define mb() __atomic_thread_fence(__ATOMIC_SEQ_CST)
#define rmb() mb()
#define wmb() mb()
#define dma_rmb() mb()
#define dma_wmb() mb()
#define smp_mb() mb()
#define smp_rmb() mb()
#define smp_wmb() mb()
#define smp_mb__before_atomic() mb()
#define smp_mb__after_atomic() mb()
#define cpu_relax() __builtin_ia32_pause()

#define smp_store_release(p, v) __atomic_store_n((p), (v), __ATOMIC_RELEASE)
#define smp_load_acquire(p) __atomic_load_n((p), __ATOMIC_ACQUIRE)
#define smp_store_mb(var, value) __atomic_store_n(&(var), (value), __ATOMIC_SEQ_CST)

#endif
