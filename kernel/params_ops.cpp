// SPDX-License-Identifier: GPL-2.0
/*
 * The standard parameter types: numbers, booleans and strings, each with a
 * setter that parses the text and a getter that prints the value.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/list.h>
#include <norva/moduleparam.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/sprintf.h>
#include <norva/string.h>

#define PARAM_PAGE 4096

#define STANDARD_PARAM_DEF(name, type, format, strtolfn)                          \
	extern "C" int param_set_##name(const char *val, const struct kernel_param *kp) \
	{                                                                             \
		return strtolfn(val, 0, (type *)kp->arg);                                 \
	}                                                                             \
	extern "C" int param_get_##name(char *buffer, const struct kernel_param *kp)  \
	{                                                                             \
		return scnprintf(buffer, PARAM_PAGE, format "\n", *((type *)kp->arg));     \
	}                                                                             \
	const struct kernel_param_ops param_ops_##name = {                            \
		0, param_set_##name, param_get_##name, nullptr};                           \
	EXPORT_SYMBOL(param_set_##name);                                              \
	EXPORT_SYMBOL(param_get_##name);                                              \
	EXPORT_SYMBOL(param_ops_##name)

extern "C" {
int param_set_byte(const char *val, const struct kernel_param *kp);
int param_get_byte(char *buffer, const struct kernel_param *kp);
int param_set_short(const char *val, const struct kernel_param *kp);
int param_get_short(char *buffer, const struct kernel_param *kp);
int param_set_ushort(const char *val, const struct kernel_param *kp);
int param_get_ushort(char *buffer, const struct kernel_param *kp);
int param_set_long(const char *val, const struct kernel_param *kp);
int param_get_long(char *buffer, const struct kernel_param *kp);
int param_set_ulong(const char *val, const struct kernel_param *kp);
int param_get_ulong(char *buffer, const struct kernel_param *kp);
int param_set_ullong(const char *val, const struct kernel_param *kp);
int param_get_ullong(char *buffer, const struct kernel_param *kp);
}

STANDARD_PARAM_DEF(byte, unsigned char, "%hhu", kstrtou8);
STANDARD_PARAM_DEF(short, short, "%hi", kstrtos16);
STANDARD_PARAM_DEF(ushort, unsigned short, "%hu", kstrtou16);
STANDARD_PARAM_DEF(int, int, "%i", kstrtoint);
STANDARD_PARAM_DEF(uint, unsigned int, "%u", kstrtouint);
STANDARD_PARAM_DEF(long, long, "%li", _kstrtol);
STANDARD_PARAM_DEF(ulong, unsigned long, "%lu", _kstrtoul);
STANDARD_PARAM_DEF(ullong, unsigned long long, "%llu", kstrtoull);

/* Strings a string-pointer parameter allocated, freed when replaced. */
struct kmalloced_param {
	struct list_head list;
	char val[];
};
static DEFINE_SPINLOCK(kmalloced_params_lock);
static struct list_head kmalloced_params __guarded_by(kmalloced_params_lock) =
	LIST_HEAD_INIT(kmalloced_params);

static void *kmalloc_parameter(unsigned int size)
{
	struct kmalloced_param *p = (struct kmalloced_param *)kmalloc(sizeof(*p) + size, GFP_KERNEL);

	if (!p)
		return nullptr;
	nv::guard<spinlock_t> g(&kmalloced_params_lock);
	list_add(&p->list, &kmalloced_params);
	return p->val;
}

/* Frees param's string if it is one of ours. */
static void maybe_kfree_parameter(void *param)
{
	struct kmalloced_param *p;

	nv::guard<spinlock_t> g(&kmalloced_params_lock);
	list_for_each_entry(p, &kmalloced_params, list) {
		if (p->val == param) {
			list_del(&p->list);
			kfree(p);
			break;
		}
	}
}

extern "C" {

int param_set_charp(const char *val, const struct kernel_param *kp)
{
	if (strlen(val) > 1024) {
		pr_err("%s: string parameter too long\n", kp->name);
		return -ENOSPC;
	}
	maybe_kfree_parameter(*(char **)kp->arg);
	if (slab_is_available()) {
		*(char **)kp->arg = (char *)kmalloc_parameter(strlen(val) + 1);
		if (!*(char **)kp->arg)
			return -ENOMEM;
		strcpy(*(char **)kp->arg, val);
	} else {
		*(const char **)kp->arg = val;
	}
	return 0;
}
EXPORT_SYMBOL(param_set_charp);

int param_get_charp(char *buffer, const struct kernel_param *kp)
{
	return scnprintf(buffer, PARAM_PAGE, "%s\n", *((char **)kp->arg));
}
EXPORT_SYMBOL(param_get_charp);

void param_free_charp(void *arg)
{
	maybe_kfree_parameter(*((char **)arg));
}
EXPORT_SYMBOL(param_free_charp);

int param_set_bool(const char *val, const struct kernel_param *kp)
{
	/* No value means "1". */
	if (!val)
		val = "1";
	return kstrtobool(val, (bool *)kp->arg);
}
EXPORT_SYMBOL(param_set_bool);

int param_get_bool(char *buffer, const struct kernel_param *kp)
{
	return sprintf(buffer, "%c\n", *(bool *)kp->arg ? 'Y' : 'N');
}
EXPORT_SYMBOL(param_get_bool);

static int param_set_invbool(const char *val, const struct kernel_param *kp)
{
	bool boolval;
	int ret = kstrtobool(val, &boolval);

	if (ret == 0)
		*(bool *)kp->arg = !boolval;
	return ret;
}

static int param_get_invbool(char *buffer, const struct kernel_param *kp)
{
	return sprintf(buffer, "%c\n", (*(bool *)kp->arg) ? 'N' : 'Y');
}

static int param_set_bint(const char *val, const struct kernel_param *kp)
{
	bool v;
	int ret;

	if (!val)
		val = "1";
	ret = kstrtobool(val, &v);
	if (ret == 0)
		*(int *)kp->arg = v;
	return ret;
}

static int param_set_copystring(const char *val, const struct kernel_param *kp)
{
	const struct kparam_string *kps = kp->str;

	if (strlen(val) + 1 > kps->maxlen) {
		pr_err("%s: string doesn't fit in %u chars.\n", kp->name, kps->maxlen - 1);
		return -ENOSPC;
	}
	strcpy(kps->string, val);
	return 0;
}

static int param_get_string(char *buffer, const struct kernel_param *kp)
{
	return scnprintf(buffer, PARAM_PAGE, "%s\n", kp->str->string);
}

} /* extern "C" */

const struct kernel_param_ops param_ops_charp = {0, param_set_charp, param_get_charp,
						 param_free_charp};
const struct kernel_param_ops param_ops_bool = {KERNEL_PARAM_OPS_FL_NOARG, param_set_bool,
						param_get_bool, nullptr};
const struct kernel_param_ops param_ops_invbool = {0, param_set_invbool, param_get_invbool,
						   nullptr};
const struct kernel_param_ops param_ops_bint = {KERNEL_PARAM_OPS_FL_NOARG, param_set_bint,
						param_get_int, nullptr};
const struct kernel_param_ops param_ops_string = {0, param_set_copystring, param_get_string,
						  nullptr};
EXPORT_SYMBOL(param_ops_charp);
EXPORT_SYMBOL(param_ops_bool);
EXPORT_SYMBOL(param_ops_invbool);
EXPORT_SYMBOL(param_ops_bint);
EXPORT_SYMBOL(param_ops_string);
