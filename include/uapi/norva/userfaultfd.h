/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/*
 * Userfault descriptors: the 32-byte message read from the descriptor and
 * the records of its ioctl requests (handshake, register, unregister,
 * wake, copy, zero page).
 */
#ifndef _UAPI_NORVA_USERFAULTFD_H
#define _UAPI_NORVA_USERFAULTFD_H

#include <norva/types.h>

#define UFFD_API ((__u64)0xAA)
#define UFFDIO 0xAA

/* Request numbers (number in bits 0-7, type UFFDIO, record size, direction). */
#define _UFFDIO_REGISTER 0x00
#define _UFFDIO_UNREGISTER 0x01
#define _UFFDIO_WAKE 0x02
#define _UFFDIO_COPY 0x03
#define _UFFDIO_ZEROPAGE 0x04
#define _UFFDIO_API 0x3F

#define UFFDIO_API 0xC018AA3FU
#define UFFDIO_REGISTER 0xC020AA00U
#define UFFDIO_UNREGISTER 0x8010AA01U
#define UFFDIO_WAKE 0x8010AA02U
#define UFFDIO_COPY 0xC028AA03U
#define UFFDIO_ZEROPAGE 0xC020AA04U

/* Request masks: bit n for request number n. */
#define UFFD_API_IOCTLS ((__u64)1 << _UFFDIO_REGISTER | (__u64)1 << _UFFDIO_UNREGISTER | (__u64)1 << _UFFDIO_API)
#define UFFD_API_RANGE_IOCTLS ((__u64)1 << _UFFDIO_WAKE | (__u64)1 << _UFFDIO_COPY | (__u64)1 << _UFFDIO_ZEROPAGE)
#define UFFD_API_RANGE_IOCTLS_BASIC ((__u64)1 << _UFFDIO_WAKE | (__u64)1 << _UFFDIO_COPY)

struct uffd_msg {
	__u8 event;
	__u8 reserved1;
	__u16 reserved2;
	__u32 reserved3;
	union {
		struct {
			__u64 flags;
			__u64 address;
			union {
				__u32 ptid;
			} feat;
		} pagefault;
		struct {
			__u32 ufd;
		} fork;
		struct {
			__u64 from;
			__u64 to;
			__u64 len;
		} remap;
		struct {
			__u64 start;
			__u64 end;
		} remove;
		struct {
			__u64 reserved1;
			__u64 reserved2;
			__u64 reserved3;
		} reserved;
	} arg;
} __attribute__((packed));

#define UFFD_EVENT_PAGEFAULT 0x12
#define UFFD_EVENT_FORK 0x13
#define UFFD_EVENT_REMAP 0x14
#define UFFD_EVENT_REMOVE 0x15
#define UFFD_EVENT_UNMAP 0x16

/* arg.pagefault.flags */
#define UFFD_PAGEFAULT_FLAG_WRITE ((__u64)1 << 0)
#define UFFD_PAGEFAULT_FLAG_WP ((__u64)1 << 1)

/* Features of the handshake. */
#define UFFD_FEATURE_PAGEFAULT_FLAG_WP ((__u64)1 << 0)
#define UFFD_FEATURE_EVENT_FORK ((__u64)1 << 1)
#define UFFD_FEATURE_EVENT_REMAP ((__u64)1 << 2)
#define UFFD_FEATURE_EVENT_REMOVE ((__u64)1 << 3)
#define UFFD_FEATURE_MISSING_HUGETLBFS ((__u64)1 << 4)
#define UFFD_FEATURE_MISSING_SHMEM ((__u64)1 << 5)
#define UFFD_FEATURE_EVENT_UNMAP ((__u64)1 << 6)
#define UFFD_FEATURE_SIGBUS ((__u64)1 << 7)
#define UFFD_FEATURE_THREAD_ID ((__u64)1 << 8)

struct uffdio_api {
	__u64 api;
	__u64 features;
	__u64 ioctls;
};

struct uffdio_range {
	__u64 start;
	__u64 len;
};

struct uffdio_register {
	struct uffdio_range range;
#define UFFDIO_REGISTER_MODE_MISSING ((__u64)1 << 0)
#define UFFDIO_REGISTER_MODE_WP ((__u64)1 << 1)
	__u64 mode;
	__u64 ioctls; /* out */
};

struct uffdio_copy {
	__u64 dst;
	__u64 src;
	__u64 len;
#define UFFDIO_COPY_MODE_DONTWAKE ((__u64)1 << 0)
	__u64 mode;
	__s64 copy; /* out: bytes copied or a negative error */
};

struct uffdio_zeropage {
	struct uffdio_range range;
#define UFFDIO_ZEROPAGE_MODE_DONTWAKE ((__u64)1 << 0)
	__u64 mode;
	__s64 zeropage; /* out */
};

#endif
