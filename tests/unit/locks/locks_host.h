// The lock engines and their fixture (locks_kside.cpp) as the tests see
// them: inodes and open files are numbered, lock owners are small numbers.
#pragma once

extern "C" {
struct lkx_lock {
	int type;
	long long start, end;
	long owner;
};

// A fresh fixture: the lock caches, no inodes, no files, counters zero.
void lkx_reset(void);
// Inode n (0..3), a regular file of device dev.
void lkx_inode(int n, unsigned int dev, unsigned long ino);

// Owner kinds of a request: the plain owner number, or a lock manager whose
// owners are equal when their client numbers are (the owner number /100).
enum { LKX_PLAIN = 0, LKX_MANAGED = 1 };

// A POSIX request on inode n; sleep queues it when it conflicts. The
// result of the engine (0, 1 deferred, -errno). Waiting requests stay in
// the fixture, numbered from 0 (returned through *waiter when given).
int lkx_posix(int n, long owner, int kind, int type, long long start, long long end, bool sleep,
	      int *waiter);
// The POSIX list of inode n in list order; how many.
int lkx_posix_list(int n, struct lkx_lock *out, int max);
// A test for a conflict: the conflicting lock's type (2 when none) and range in *out.
int lkx_test(int n, long owner, int kind, int type, long long start, long long end, struct lkx_lock *out);
// Whether waiter w is still queued; how often its queue or its manager was told.
bool lkx_waiting(int w);
int lkx_woken(int w);
int lkx_notified(int w);
// posix_unblock_lock of waiter w.
int lkx_unblock(int w);

// flock requests through open file f (0..3) of inode n.
int lkx_flock(int n, int f, int type, bool sleep);

// Owner references the lock manager holds (taken on copy, dropped on release).
int lkx_owner_refs(void);

// Leases as the conflict rule sees them: flags and type of lease and breaker.
bool lkx_leases_conflict(unsigned int lease_flags, int lease_type, unsigned int breaker_flags,
			 int breaker_type);

// Destroys inode n's context as the VFS does when the inode goes.
void lkx_free_context(int n);
bool lkx_has_context(int n);
// Context lookup for type without creating one for an unlock.
bool lkx_get_context(int n, int type);

long host_kmalloc_live(void);
void host_kmalloc_fail(int skip, int n);
}
