/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/*
 * Scatter/gather vectors of readv, writev and their relatives: one
 * {address, length} record per segment, at most UIO_MAXIOV segments.
 */
#ifndef _UAPI_NORVA_UIO_H
#define _UAPI_NORVA_UIO_H

struct iovec {
	void *iov_base;           /* user address */
	unsigned long iov_len;    /* bytes */
};

#define UIO_FASTIOV 8     /* segments callers keep on the stack */
#define UIO_MAXIOV 1024   /* most segments one call accepts */

#ifdef __cplusplus
static_assert(sizeof(struct iovec) == 8, "iovec layout");
#endif

#endif /* _UAPI_NORVA_UIO_H */
