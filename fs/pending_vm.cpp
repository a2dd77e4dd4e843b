// SPDX-License-Identifier: GPL-2.0
/*
 * Temporary: no descriptor table exists yet, so no descriptor names a file;
 * replaced by the real ones when the file table lands.
 */
#include <norva/file.h>
#include <norva/fs.h>

extern "C" {

struct file *fget(unsigned int fd)
{
	return NULL;
}

/* Only files from fget are dropped, and it hands out none. */
void fput(struct file *file)
{
}

int file_update_time(struct file *file)
{
	return 0;
}

} /* extern "C" */
