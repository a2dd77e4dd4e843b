// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-in for the pseudo-terminals, which are not built yet: no terminal
 * is a pseudo-terminal master, whose peer open gives -EIO on anything else.
 */
#include <norva/errno.h>
#include <norva/tty.h>

extern "C" __weak int ptm_open_peer(struct file *master, struct tty_struct *tty, int flags)
{
	return -EIO;
}
