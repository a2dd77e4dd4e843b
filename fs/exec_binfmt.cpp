// SPDX-License-Identifier: GPL-2.0
/*
 * The binary-format loaders: the list formats, searched in order for each
 * exec request (nested requests up to a depth limit), with one module
 * request per exec for a file no loader recognises.
 */
#include <norva/binfmts.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/kmod.h>
#include <norva/list.h>
#include <norva/mm_types.h>
#include <norva/module.h>
#include <norva/rwlock.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/signal.h>
#include <norva/spinlock.h>

namespace {

DEFINE_RWLOCK(binfmt_lock);
struct list_head formats __guarded_by(binfmt_lock) = LIST_HEAD_INIT(formats);

/* A pin on the loader's module; built-in loaders need none. */
bool get_binfmt_module(struct module *module)
{
	return !module || (try_module_get && try_module_get(module));
}

void put_binfmt_module(struct module *module)
{
	if (module && module_put)
		module_put(module);
}

bool printable(char c)
{
	return c == '\t' || c == '\n' || (c >= 0x20 && c <= 0x7e);
}

} /* namespace */

extern "C" {

void __register_binfmt(struct norva_binfmt *fmt, int insert)
{
	BUG_ON(!fmt);
	if (WARN_ON(!fmt->load_binary))
		return;
	nv::guard<rwlock_t> g(&binfmt_lock);
	if (insert)
		list_add(&fmt->lh, &formats);
	else
		list_add_tail(&fmt->lh, &formats);
}

void unregister_binfmt(struct norva_binfmt *fmt)
{
	nv::guard<rwlock_t> g(&binfmt_lock);
	list_del(&fmt->lh);
}

void set_binfmt(struct norva_binfmt *new_fmt)
{
	struct mm_struct *mm = current->mm;

	if (mm->binfmt)
		put_binfmt_module(mm->binfmt->module);
	mm->binfmt = new_fmt;
	if (new_fmt)
		WARN_ON(!get_binfmt_module(new_fmt->module));
}

int search_binary_handler(struct norva_binprm *bprm)
{
	bool need_retry = true;
	struct norva_binfmt *fmt;
	int retval;

	if (bprm->recursion_depth > BINPRM_MAX_RECURSION)
		return -ELOOP;

	retval = security_bprm_check(bprm);
	if (retval)
		return retval;

	retval = -ENOENT;
retry:
	read_lock(&binfmt_lock);
	list_for_each_entry(fmt, &formats, lh) {
		/* The pinned module keeps fmt on the list while the lock is dropped. */
		if (!get_binfmt_module(fmt->module))
			continue;
		read_unlock(&binfmt_lock);
		bprm->recursion_depth++;
		retval = fmt->load_binary(bprm);
		read_lock(&binfmt_lock);
		put_binfmt_module(fmt->module);
		bprm->recursion_depth--;
		if (retval < 0 && !bprm->mm) {
			/* Past the point of no return: the old program is gone. */
			read_unlock(&binfmt_lock);
			force_sig(SIGSEGV, current);
			return retval;
		}
		if (retval != -ENOEXEC || !bprm->file) {
			read_unlock(&binfmt_lock);
			return retval;
		}
	}
	read_unlock(&binfmt_lock);

	if (need_retry) {
		if (printable(bprm->buf[0]) && printable(bprm->buf[1]) && printable(bprm->buf[2]) &&
		    printable(bprm->buf[3]))
			return retval;
		if (request_module("binfmt-%04x", (unsigned int)(u8)bprm->buf[2] |
							   ((unsigned int)(u8)bprm->buf[3] << 8)) < 0)
			return retval;
		need_retry = false;
		goto retry;
	}
	return retval;
}

} /* extern "C" */
