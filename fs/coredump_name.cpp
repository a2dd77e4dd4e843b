// SPDX-License-Identifier: GPL-2.0
/*
 * The dump's name from the "core_pattern" template: "%" specifiers expand
 * to the dumping task's IDs, signal, time, host and program names; values
 * taken from the task or the host are escaped so that they cannot form
 * path components of their own.
 */
#include <norva/coredump.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/mm_types.h>
#include <norva/namei.h>
#include <norva/open.h>
#include <norva/pid.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/timekeeping.h>
#include <norva/uidgid.h>
#include <norva/user_namespace.h>
#include <norva/utsname.h>
#include <asm/switch_to.h>

#include "coredump_name.h"

extern "C" {
/* Grows to the largest name any dump has needed; a hint, updated without a lock. */
unsigned int core_name_size = CORENAME_MAX_SIZE;
}

namespace {

int expand_corename(struct core_name *cn, int size)
{
	char *corename = (char *)krealloc(cn->corename, size, GFP_KERNEL);

	if (!corename)
		return -ENOMEM;
	if (size > (int)core_name_size)
		core_name_size = size;
	cn->size = (int)ksize(corename);
	cn->corename = corename;
	return 0;
}

__printf(2, 3) int cn_printf(struct core_name *cn, const char *fmt, ...)
{
	int free, need;
	va_list arg;

again:
	free = cn->size - cn->used;
	va_start(arg, fmt);
	need = vsnprintf(cn->corename + cn->used, free, fmt, arg);
	va_end(arg);
	if (need < free) {
		cn->used += need;
		return 0;
	}
	if (!expand_corename(cn, cn->size + need - free + 1))
		goto again;
	return -ENOMEM;
}

/* A terminator inside the name, ending a helper's word. */
int cn_end_word(struct core_name *cn)
{
	if (cn->used + 1 >= cn->size && expand_corename(cn, cn->used + 2))
		return -ENOMEM;
	cn->corename[cn->used++] = '\0';
	cn->corename[cn->used] = '\0';
	return 0;
}

/* Appends str as one component: "/" becomes "!", and "", "." and ".." get a leading "!". */
int cn_esc_printf(struct core_name *cn, const char *str)
{
	int cur = cn->used;
	int ret = cn_printf(cn, "%s", str);

	if (ret)
		return ret;
	if (cn->used - cur == 0 || !strcmp(cn->corename + cur, ".") || !strcmp(cn->corename + cur, "..")) {
		if (cn->used - cur == 0) {
			ret = cn_printf(cn, "!");
			if (ret)
				return ret;
		} else {
			cn->corename[cur] = '!';
		}
	}
	for (char *s = cn->corename + cur; (s = strchr(s, '/')); s++)
		*s = '!';
	return 0;
}

bool is_blank(char c)
{
	return c == ' ' || c == '\t';
}

} /* namespace */

extern "C" {

void core_name_free(struct core_name *cn)
{
	kfree(cn->corename);
	cn->corename = NULL;
}

int core_name_expand(struct core_name *cn, const char *pattern, const struct core_name_values *v,
		     bool uses_pid)
{
	const char *pat_ptr = pattern;
	bool ispipe = *pattern == '|';
	bool pid_in_pattern = false;
	int err = 0;

	cn->used = 0;
	cn->argc = 0;
	cn->corename = NULL;
	if (expand_corename(cn, (int)core_name_size))
		return -ENOMEM;
	cn->corename[0] = '\0';

	if (ispipe) {
		pat_ptr++;
		while (is_blank(*pat_ptr))
			pat_ptr++;
		cn->argv[cn->argc++] = 0;
	}
	while (*pat_ptr) {
		if (ispipe && is_blank(*pat_ptr)) {
			while (is_blank(*pat_ptr))
				pat_ptr++;
			if (!*pat_ptr)
				break;
			if (cn->argc == CORE_ARGV_MAX)
				return -E2BIG;
			err = cn_end_word(cn);
			cn->argv[cn->argc++] = cn->used;
		} else if (*pat_ptr != '%') {
			err = cn_printf(cn, "%c", *pat_ptr++);
		} else {
			switch (*++pat_ptr) {
			case 0:
				goto out;
			case '%':
				err = cn_printf(cn, "%c", '%');
				break;
			case 'p':
				pid_in_pattern = true;
				err = cn_printf(cn, "%d", v->pid);
				break;
			case 'P':
				err = cn_printf(cn, "%d", v->global_pid);
				break;
			case 'i':
				err = cn_printf(cn, "%d", v->tid);
				break;
			case 'I':
				err = cn_printf(cn, "%d", v->global_tid);
				break;
			case 'u':
				err = cn_printf(cn, "%u", v->uid);
				break;
			case 'g':
				err = cn_printf(cn, "%u", v->gid);
				break;
			case 'd':
				err = cn_printf(cn, "%d", v->dumpable);
				break;
			case 's':
				err = cn_printf(cn, "%d", v->signr);
				break;
			case 't':
				err = cn_printf(cn, "%lld", v->time);
				break;
			case 'h':
				err = cn_esc_printf(cn, v->hostname);
				break;
			case 'e':
				err = cn_esc_printf(cn, v->comm);
				break;
			case 'E':
				if (v->exe_path) {
					err = cn_esc_printf(cn, v->exe_path);
				} else {
					char unknown[TASK_COMM_LEN + 16];

					snprintf(unknown, sizeof(unknown), "%s (path unknown)", v->comm);
					err = cn_esc_printf(cn, unknown);
				}
				break;
			case 'c':
				err = cn_printf(cn, "%lu", v->core_limit);
				break;
			default:
				break;
			}
			++pat_ptr;
		}
		if (err)
			return err;
	}
out:
	/* A file name without the PID gets it appended when core_uses_pid asks. */
	if (!ispipe && !pid_in_pattern && uses_pid) {
		err = cn_printf(cn, ".%d", v->pid);
		if (err)
			return err;
	}
	return ispipe ? cn->argc : 0;
}

int format_corename(struct core_name *cn, struct coredump_params *cprm)
{
	const struct cred *cred = current_cred();
	struct file *exe_file = current->mm->exe_file;
	struct core_name_values v;
	char *pathbuf = NULL;
	char hostname[sizeof(init_utsname()->nodename)];
	int ret;

	v.pid = __task_pid_nr_ns(current, PIDTYPE_TGID, NULL);
	v.global_pid = current->tgid;
	v.tid = task_pid_vnr(current);
	v.global_tid = current->pid;
	v.uid = from_kuid(&init_user_ns, cred->uid);
	v.gid = from_kgid(&init_user_ns, cred->gid);
	v.dumpable = (int)(cprm->mm_flags & 3UL);
	v.signr = cprm->siginfo->si_signo;
	v.time = ktime_get_real_seconds();
	down_read(&uts_sem);
	strscpy(hostname, utsname()->nodename, sizeof(hostname));
	up_read(&uts_sem);
	v.hostname = hostname;
	v.comm = current->comm;
	v.exe_path = NULL;
	v.core_limit = cprm->limit;
	if (exe_file && strstr(core_pattern, "%E")) {
		pathbuf = (char *)kmalloc(PATH_MAX, GFP_KERNEL);
		if (!pathbuf)
			return -ENOMEM;
		v.exe_path = file_path(exe_file, pathbuf, PATH_MAX);
		if (IS_ERR(v.exe_path)) {
			kfree(pathbuf);
			return PTR_ERR(v.exe_path);
		}
	}
	ret = core_name_expand(cn, core_pattern, &v, core_uses_pid != 0);
	kfree(pathbuf);
	return ret;
}

} /* extern "C" */
