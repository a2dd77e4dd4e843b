/* The event-counter tests' view of the kernel side: fixture files by number. */
#ifndef EVENTFD_VIEW_H
#define EVENTFD_VIEW_H


#ifdef __cplusplus
extern "C" {
#endif

/* A new counter's fixture file (non-blocking), or -errno. */
int evh_create(unsigned int count, int flags);
/* read and write of the file: 8, or -errno. */
long evh_read(int fd, unsigned long long *value);
long evh_write(int fd, unsigned long long value);
unsigned int evh_poll(int fd);
/* eventfd_signal through a context taken from the file: the amount added. */
unsigned long long evh_signal(int fd, unsigned long long n);
/* A context reference of a kernel user (0 or -errno), dropped with evh_put. */
int evh_get(int fd);
void evh_put(int fd);
/* The final release of the file. */
void evh_release(int fd);
/* eventfd_ctx_fileget of a file that is no counter: -errno. */
long evh_fileget_other(void);

/*
 * A recording waiter on the file's queue: each wake-up appends its key;
 * with chain_fd >= 0 the wake-up signals that counter in turn, its result
 * in evh_chain_result.
 */
void evh_hook(int fd, int chain_fd);
int evh_wakeups(void);
unsigned int evh_last_key(void);
unsigned long long evh_chain_result(void);
/* eventfd_ctx_remove_wait_queue of the recording waiter: 0 or -errno, the count in *cnt. */
int evh_unhook(int fd, unsigned long long *cnt);

#ifdef __cplusplus
}
#endif

#endif
