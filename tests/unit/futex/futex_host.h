// The futex tests' view of the kernel: the fixture's table set-up, its
// one-entry page table, key and bucket read-outs, and the operations on
// private words, with the kernel's types as host integers.
#ifndef FUTEX_HOST_H
#define FUTEX_HOST_H

#ifndef NORVA_VIEW_CHECK
#include <cstdint>
#endif

extern "C" {
void ffx_setup(void);
void ffx_user_ds(int slot);
void ffx_map(unsigned long page_addr, int inode, unsigned long index);
int ffx_page_count(void);
int ffx_key(uint32_t *uaddr, int shared, uint64_t *ptr, unsigned long *word, unsigned int *offset);
int ffx_bucket(uint32_t *uaddr);
int ffx_bucket_waiters(int bucket);
int ffx_queued(uint32_t *uaddr);
int ffx_wait(uint32_t *uaddr, uint32_t val);
int ffx_wake(uint32_t *uaddr, int nr);
int ffx_requeue(uint32_t *uaddr1, uint32_t *uaddr2, int nr_wake, int nr_requeue, long long cmp);
}

#endif
