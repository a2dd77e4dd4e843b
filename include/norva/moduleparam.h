/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Parameters: named, typed variables of the image or of a module, set from
 * name=value words (the boot line, a module's argument string) through
 * their operations; and the splitting of a line into such words.
 */
#ifndef _NORVA_MODULEPARAM_H
#define _NORVA_MODULEPARAM_H

#include <norva/compiler.h>
#include <norva/types.h>

struct module;
struct kernel_param;

/* The parameter may be given without a value. */
#define KERNEL_PARAM_OPS_FL_NOARG (1 << 0)
/* Setting it taints the kernel. */
#define KERNEL_PARAM_FL_UNSAFE (1 << 0)

struct kernel_param_ops {
	unsigned int flags;
	int (*set)(const char *val, const struct kernel_param *kp);
	int (*get)(char *buffer, const struct kernel_param *kp);
	void (*free)(void *arg);
};

struct kparam_string {
	unsigned int maxlen;
	char *string;
};

struct kernel_param {
	const char *name;
	struct module *mod;
	const struct kernel_param_ops *ops;
	const u16 perm;
	s8 level;
	u8 flags;
	union {
		void *arg;
		const struct kparam_string *str;
	};
};
static_assert(sizeof(struct kernel_param) == 20, "the build's record");

__BEGIN_DECLS

/* The parameters of the image itself, set from the boot line. */
extern const struct kernel_param __start___param[], __stop___param[];

/* True when the names are equal, "-" and "_" comparing equal. */
bool parameq(const char *a, const char *b);
/* The same over the first n characters. */
bool parameqn(const char *a, const char *b, size_t n);

/*
 * Splits args in place into words (name or name=value; double quotes group;
 * "--" ends the parse), sets each word's parameter of params (num entries,
 * levels min_level..max_level) or calls unknown(param, val, doing, arg).
 * Returns NULL at the end of the string, the text after "--", or an error
 * pointer with the last error.
 */
char *parse_args(const char *doing, char *args, const struct kernel_param *params, unsigned num,
		 s16 min_level, s16 max_level, void *arg,
		 int (*unknown)(char *param, char *val, const char *doing, void *arg));

/* Frees what the parameters' setters allocated. */
void destroy_params(const struct kernel_param *params, unsigned num);

/* The lock of mod's parameters (NULL: the image's). */
void kernel_param_lock(struct module *mod);
void kernel_param_unlock(struct module *mod);

extern const struct kernel_param_ops param_ops_byte, param_ops_short, param_ops_ushort,
	param_ops_int, param_ops_uint, param_ops_long, param_ops_ulong, param_ops_ullong,
	param_ops_charp, param_ops_bool, param_ops_invbool, param_ops_bint, param_ops_string;

int param_set_int(const char *val, const struct kernel_param *kp);
int param_get_int(char *buffer, const struct kernel_param *kp);
int param_set_uint(const char *val, const struct kernel_param *kp);
int param_get_ulong(char *buffer, const struct kernel_param *kp);
int param_get_uint(char *buffer, const struct kernel_param *kp);
int param_set_bool(const char *val, const struct kernel_param *kp);
int param_get_bool(char *buffer, const struct kernel_param *kp);
int param_set_charp(const char *val, const struct kernel_param *kp);
int param_get_charp(char *buffer, const struct kernel_param *kp);
void param_free_charp(void *arg);

__END_DECLS

/* The variable's type for each standard parameter type. */
#define param_check_byte(name, p) __param_check(name, p, unsigned char)
#define param_check_short(name, p) __param_check(name, p, short)
#define param_check_ushort(name, p) __param_check(name, p, unsigned short)
#define param_check_int(name, p) __param_check(name, p, int)
#define param_check_uint(name, p) __param_check(name, p, unsigned int)
#define param_check_long(name, p) __param_check(name, p, long)
#define param_check_ulong(name, p) __param_check(name, p, unsigned long)
#define param_check_ullong(name, p) __param_check(name, p, unsigned long long)
#define param_check_charp(name, p) __param_check(name, p, char *)
#define param_check_bool(name, p) __param_check(name, p, bool)
#define param_check_invbool(name, p) __param_check(name, p, bool)
#define param_check_bint(name, p) __param_check(name, p, int)
#define __param_check(name, p, type) \
	static inline type __always_unused *__check_##name(void) { return (p); }

#ifdef MODULE
#define MODULE_PARAM_PREFIX ""
#else
#define MODULE_PARAM_PREFIX KBUILD_MODNAME "."
#endif

/* One parameter record in "__param"; user-space tools read "parmtype". */
#define module_param_cb(name, ops, arg, perm) \
	__module_param_call(MODULE_PARAM_PREFIX, name, ops, arg, perm, -1, 0)

#define __module_param_call(prefix, name, ops, arg, perm, level, flags)               \
	static const char __param_str_##name[] = prefix #name;                         \
	static struct kernel_param __moduleparam_const __param_##name __used          \
		__section("__param") __aligned(sizeof(void *)) = {                         \
			__param_str_##name, THIS_MODULE, ops, (u16)(perm), level, flags, {arg}}

#define __moduleparam_const const

#define module_param_named(name, value, type, perm)         \
	param_check_##type(name, &(value));                    \
	module_param_cb(name, &param_ops_##type, &value, perm); \
	__MODULE_PARM_TYPE(name, #type)

#define module_param(name, type, perm) module_param_named(name, name, type, perm)

#define __MODULE_PARM_TYPE(name, _type) __MODULE_INFO(parmtype, name##type, #name ":" _type)
#define MODULE_PARM_DESC(_parm, desc) __MODULE_INFO(parm, _parm, #_parm ":" desc)

#ifdef MODULE
/* A ".modinfo" string: tag=info. */
#define __MODULE_INFO(tag, name, info)                                          \
	static const char __UNIQUE_ID_##name[] __used __section(".modinfo")      \
		__aligned(1) = __stringify(tag) "=" info
#else
#define __MODULE_INFO(tag, name, info)
#endif

#endif
