/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Open files and paths. Only what the text formatter reads is declared so
 * far: a file's path and that path's directory entry.
 */
#ifndef _NORVA_FS_H
#define _NORVA_FS_H

#include <norva/dcache.h>

#include <norva/path.h>

struct file {
	struct path f_path;
};

#endif
