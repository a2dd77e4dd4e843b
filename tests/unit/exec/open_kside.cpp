// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the exec-open tests: open_exec and do_open_execat over the
 * path tests' file system (tests/unit/fs_path), whose fixture builds the
 * tree and opens files for writing.
 */
#include <norva/binfmts.h>
#include <norva/err.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/namei.h>

#include "../../../fs/exec_internal.h"
#include "open_view.h"

namespace {
struct file *held[8];
}

extern "C" {

int eo_open_exec(const char *path, int hold)
{
	struct file *f = open_exec(path);

	if (IS_ERR(f))
		return (int)PTR_ERR(f);
	if (hold) {
		for (auto &h : held)
			if (!h) {
				h = f;
				return 0;
			}
	}
	allow_write_access(f);
	fput(f);
	return 0;
}

void eo_release_held(void)
{
	for (auto &h : held) {
		if (h) {
			allow_write_access(h);
			fput(h);
			h = NULL;
		}
	}
}

int eo_open_execat(int dfd, const char *path, int flags)
{
	struct filename *name = getname_kernel(path);
	struct file *f;

	if (IS_ERR(name))
		return (int)PTR_ERR(name);
	f = do_open_execat(dfd, name, flags);
	putname(name);
	if (IS_ERR(f))
		return (int)PTR_ERR(f);
	allow_write_access(f);
	fput(f);
	return 0;
}

} /* extern "C" */
