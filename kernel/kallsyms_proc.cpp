// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/kallsyms: every symbol of the image, then of the loaded modules,
 * with its address when the opener may see kernel addresses (decided once
 * at open) and zeros otherwise.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/ctype.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/kallsyms.h>
#include <norva/kernel.h>
#include <norva/module.h>
#include <norva/proc_fs.h>
#include <norva/security.h>
#include <norva/seq_file.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/user_namespace.h>

/* One open file's position in the walk. */
struct kallsym_iter {
	loff_t pos;
	loff_t pos_arch_end;
	loff_t pos_mod_end;
	loff_t pos_ftrace_mod_end;
	unsigned long value;
	unsigned int nameoff;
	char type;
	char name[KSYM_NAME_LEN];
	char module_name[MODULE_NAME_LEN];
	int exported;
	int show_value;
};

/*
 * With kptr_restrict 0 the performance-events paranoia level decides; no
 * such level exists without performance events, so its default (2) holds
 * and the rule is that of kptr_restrict 1: CAP_SYSLOG, asked without audit.
 */
extern "C" int kallsyms_show_value(const struct cred *cred)
{
	switch (kptr_restrict) {
	case 0:
	case 1:
		return security_capable(cred, &init_user_ns, CAP_SYSLOG, CAP_OPT_NOAUDIT) == 0;
	default:
		return 0;
	}
}

static int get_ksymbol_mod(struct kallsym_iter *iter)
{
	int ret = module_get_kallsym(iter->pos - iter->pos_arch_end, &iter->value, &iter->type,
				     iter->name, iter->module_name, &iter->exported);

	if (ret < 0) {
		iter->pos_mod_end = iter->pos;
		return 0;
	}
	return 1;
}

static void reset_iter(struct kallsym_iter *iter, loff_t new_pos)
{
	iter->name[0] = '\0';
	iter->nameoff = kallsyms_entry_offset(new_pos);
	iter->pos = new_pos;
	if (new_pos == 0) {
		iter->pos_arch_end = 0;
		iter->pos_mod_end = 0;
		iter->pos_ftrace_mod_end = 0;
	}
}

/* Reads symbol pos into the iterator: 0 past the last one. */
static int update_iter(struct kallsym_iter *iter, loff_t pos)
{
	loff_t n = (loff_t)kallsyms_symbol_count();

	if (pos >= n) {
		iter->pos = pos;
		/* No architecture symbols: the modules come right after the image's. */
		iter->pos_arch_end = n;
		if (iter->pos_mod_end > 0 && pos >= iter->pos_mod_end)
			return 0;
		return get_ksymbol_mod(iter);
	}
	if (pos != iter->pos)
		reset_iter(iter, pos);
	iter->nameoff = kallsyms_read_entry(iter->pos, iter->nameoff, &iter->value, &iter->type,
					    iter->name);
	iter->module_name[0] = '\0';
	iter->exported = 0;
	iter->pos++;
	return 1;
}

static void *s_next(struct seq_file *m, void *p, loff_t *pos)
{
	(*pos)++;
	if (!update_iter((struct kallsym_iter *)m->private_, *pos))
		return nullptr;
	return p;
}

static void *s_start(struct seq_file *m, loff_t *pos)
{
	if (!update_iter((struct kallsym_iter *)m->private_, *pos))
		return nullptr;
	return m->private_;
}

static void s_stop(struct seq_file *m, void *p)
{
}

static int s_show(struct seq_file *m, void *p)
{
	struct kallsym_iter *iter = (struct kallsym_iter *)m->private_;
	void *value;

	if (!iter->name[0])
		return 0;
	value = iter->show_value ? (void *)iter->value : nullptr;
	if (iter->module_name[0]) {
		char type = iter->exported ? toupper(iter->type) : tolower(iter->type);

		seq_printf(m, "%px %c %s\t[%s]\n", value, type, iter->name, iter->module_name);
	} else {
		seq_printf(m, "%px %c %s\n", value, iter->type, iter->name);
	}
	return 0;
}

static const struct seq_operations kallsyms_op = {s_start, s_stop, s_next, s_show};

static int kallsyms_open(struct inode *inode, struct file *file)
{
	struct kallsym_iter *iter;

	iter = (struct kallsym_iter *)__seq_open_private(file, &kallsyms_op, sizeof(*iter));
	if (!iter)
		return -ENOMEM;
	reset_iter(iter, 0);
	iter->show_value = kallsyms_show_value(file->f_cred);
	return 0;
}

static const struct file_operations kallsyms_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = kallsyms_open,
	.release = seq_release_private,
};

static int __init kallsyms_init(void)
{
	proc_create("kallsyms", 0444, nullptr, &kallsyms_operations);
	return 0;
}
device_initcall(kallsyms_init);
