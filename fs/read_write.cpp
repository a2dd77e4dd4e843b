// SPDX-License-Identifier: GPL-2.0
/*
 * Reading and writing files: so far the import of a user iovec array that
 * the vectored calls and the I/O iterators share.
 */
#include <asm/uaccess.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/slab.h>
#include <norva/uio.h>
#include "../lib/user_string.h"

extern "C" ssize_t rw_copy_check_uvector(int type, const struct iovec __user *uvector,
					 unsigned long nr_segs, unsigned long fast_segs,
					 struct iovec *fast_pointer, struct iovec **ret_pointer)
{
	struct iovec *iov = fast_pointer;
	ssize_t ret = 0;

	if (nr_segs == 0)
		goto out;
	if (nr_segs > UIO_MAXIOV) {
		ret = -EINVAL;
		goto out;
	}
	if (nr_segs > fast_segs) {
		struct iovec *p =
			(struct iovec *)kmalloc_array(nr_segs, sizeof(struct iovec), GFP_KERNEL);
		if (!p) {
			ret = -ENOMEM;
			goto out;
		}
		iov = p;
	}
	if (copy_from_user(iov, uvector, nr_segs * sizeof(*uvector))) {
		ret = -EFAULT;
		goto out;
	}
	for (unsigned long seg = 0; seg < nr_segs; seg++) {
		void __user *buf = iov[seg].iov_base;
		ssize_t len = (ssize_t)iov[seg].iov_len;

		if (len < 0) {
			ret = -EINVAL;
			goto out;
		}
		if (type >= 0 && unlikely((size_t)len > user_bytes_below_limit(buf))) {
			ret = -EFAULT;
			goto out;
		}
		/* The segment that crosses the cap ends exactly there. */
		if ((size_t)len > MAX_RW_COUNT - ret) {
			len = MAX_RW_COUNT - ret;
			iov[seg].iov_len = len;
		}
		ret += len;
	}
out:
	*ret_pointer = iov;
	return ret;
}
