/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Register sets: each architecture describes a thread's registers as sets
 * of equal-sized elements, each with its core-note type and a get and set
 * operation; the tracer's register-set requests and the core-dump writer
 * move them through these. A get or set takes a kernel buffer (kbuf) or,
 * when that is NULL, a user one (ubuf), and a byte range [pos, pos+count).
 */
#ifndef _NORVA_REGSET_H
#define _NORVA_REGSET_H

#include <norva/compiler.h>
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/string.h>
#include <norva/types.h>
#include <norva/uaccess.h>

struct task_struct;
struct user_regset;

typedef int user_regset_get_fn(struct task_struct *target, const struct user_regset *regset, unsigned int pos,
			       unsigned int count, void *kbuf, void __user *ubuf);
typedef int user_regset_set_fn(struct task_struct *target, const struct user_regset *regset, unsigned int pos,
			       unsigned int count, const void *kbuf, const void __user *ubuf);

struct user_regset {
	user_regset_get_fn *get;
	user_regset_set_fn *set;
	unsigned int n;     /* elements */
	unsigned int size;  /* bytes an element */
	unsigned int align;
	unsigned int bias;
	unsigned int core_note_type;
};

struct user_regset_view {
	const char *name;
	const struct user_regset *regsets;
	unsigned int n;
	u16 e_machine;
};

/* Core-note types of the sets. */
#define NT_PRSTATUS 1
#define NT_PRFPREG 2
#define NT_ARM_VFP 0x400

__BEGIN_DECLS
/* The architecture's view of task's registers. */
const struct user_regset_view *task_user_regset_view(struct task_struct *task);
__END_DECLS

/* Copies the part of [start_pos, end_pos) of data that the request covers out; advances it. */
static inline int user_regset_copyout(unsigned int *pos, unsigned int *count, void **kbuf, void __user **ubuf,
				      const void *data, unsigned int start_pos, unsigned int end_pos)
{
	if (*count == 0 || *pos < start_pos || *pos >= end_pos)
		return 0;
	unsigned int copy = min(*count, end_pos - *pos);

	data = (const char *)data + (*pos - start_pos);
	if (*kbuf) {
		memcpy(*kbuf, data, copy);
		*kbuf = (char *)*kbuf + copy;
	} else if (copy_to_user(*ubuf, data, copy)) {
		return -EFAULT;
	} else {
		*ubuf = (char __user *)*ubuf + copy;
	}
	*pos += copy;
	*count -= copy;
	return 0;
}

/* The same inwards. */
static inline int user_regset_copyin(unsigned int *pos, unsigned int *count, const void **kbuf,
				     const void __user **ubuf, void *data, unsigned int start_pos,
				     unsigned int end_pos)
{
	if (*count == 0 || *pos < start_pos || *pos >= end_pos)
		return 0;
	unsigned int copy = min(*count, end_pos - *pos);

	data = (char *)data + (*pos - start_pos);
	if (*kbuf) {
		memcpy(data, *kbuf, copy);
		*kbuf = (const char *)*kbuf + copy;
	} else if (copy_from_user(data, *ubuf, copy)) {
		return -EFAULT;
	} else {
		*ubuf = (const char __user *)*ubuf + copy;
	}
	*pos += copy;
	*count -= copy;
	return 0;
}

/* Set number setno of view to (or from) the user buffer data. */
static inline int copy_regset_to_user(struct task_struct *target, const struct user_regset_view *view,
				      unsigned int setno, unsigned int offset, unsigned int size, void __user *data)
{
	const struct user_regset *regset = &view->regsets[setno];

	if (!regset->get)
		return -EOPNOTSUPP;
	if (!access_ok(data, size))
		return -EFAULT;
	return regset->get(target, regset, offset, size, NULL, data);
}

static inline int copy_regset_from_user(struct task_struct *target, const struct user_regset_view *view,
					unsigned int setno, unsigned int offset, unsigned int size,
					const void __user *data)
{
	const struct user_regset *regset = &view->regsets[setno];

	if (!regset->set)
		return -EOPNOTSUPP;
	if (!access_ok(data, size))
		return -EFAULT;
	return regset->set(target, regset, offset, size, NULL, data);
}

#endif
