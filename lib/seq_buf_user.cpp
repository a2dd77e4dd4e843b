// SPDX-License-Identifier: GPL-2.0
/* Reading a sequence buffer out to user memory. */
#include <asm/uaccess.h>
#include <norva/errno.h>
#include <norva/seq_buf.h>

extern "C" int seq_buf_to_user(struct seq_buf *s, char __user *ubuf, int cnt)
{
	if (!cnt)
		return 0;

	loff_t len = seq_buf_used(s);
	if (len <= s->readpos)
		return -EBUSY;
	len -= s->readpos;
	if (cnt > len)
		cnt = (int)len;

	int ret = (int)copy_to_user(ubuf, s->buffer + s->readpos, cnt);
	if (ret == cnt)
		return -EFAULT;
	cnt -= ret;
	s->readpos += cnt;
	return cnt;
}
