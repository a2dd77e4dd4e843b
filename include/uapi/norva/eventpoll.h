/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/* The event bits of poll and epoll masks, and the epoll control interface. */
#ifndef _UAPI_NORVA_EVENTPOLL_H
#define _UAPI_NORVA_EVENTPOLL_H

#define EPOLLIN 0x00000001
#define EPOLLPRI 0x00000002
#define EPOLLOUT 0x00000004
#define EPOLLERR 0x00000008
#define EPOLLHUP 0x00000010
#define EPOLLNVAL 0x00000020
#define EPOLLRDNORM 0x00000040
#define EPOLLRDBAND 0x00000080
#define EPOLLWRNORM 0x00000100
#define EPOLLWRBAND 0x00000200
#define EPOLLMSG 0x00000400
#define EPOLLRDHUP 0x00002000

/* Item flags of epoll_ctl (the private bits, mask 0xf0000000). */
#define EPOLLEXCLUSIVE 0x10000000U /* hook the file's queues as an exclusive waiter */
#define EPOLLWAKEUP 0x20000000U    /* keep the system awake while ready */
#define EPOLLONESHOT 0x40000000U   /* silent after one event until modified */
#define EPOLLET 0x80000000U        /* edge-triggered: not requeued after delivery */

#define EPOLL_CLOEXEC 0x80000

#define EPOLL_CTL_ADD 1
#define EPOLL_CTL_DEL 2
#define EPOLL_CTL_MOD 3

#ifndef __ASSEMBLY__
#include <norva/types.h>

struct epoll_event {
	__u32 events;
	__u64 data;
};

static_assert(sizeof(struct epoll_event) == 16, "epoll_event is 16 bytes");
static_assert(__builtin_offsetof(struct epoll_event, data) == 8, "data at offset 8");
#endif

#endif /* _UAPI_NORVA_EVENTPOLL_H */
