/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Capabilities: privilege split into numbered rights 0-37, held per
 * credential in effective, permitted, inheritable, bounding and ambient
 * sets and interpreted relative to user namespaces. Privileged operations
 * ask capable() (the current task, initial namespace) or ns_capable().
 *
 *   if (!capable(CAP_SYS_TIME))
 *           return -EPERM;
 *
 * capable() is declared weak so that host tests of other subsystems may
 * leave it out; in the image kernel/capability.cpp defines it.
 */
#ifndef _NORVA_CAPABILITY_H
#define _NORVA_CAPABILITY_H

#include <norva/compiler.h>
#include <norva/types.h>

#define CAP_CHOWN 0
#define CAP_DAC_OVERRIDE 1
#define CAP_DAC_READ_SEARCH 2
#define CAP_FOWNER 3
#define CAP_FSETID 4
#define CAP_KILL 5
#define CAP_SETGID 6
#define CAP_SETUID 7
#define CAP_SETPCAP 8
#define CAP_NORVA_IMMUTABLE 9
#define CAP_NET_BIND_SERVICE 10
#define CAP_NET_BROADCAST 11
#define CAP_NET_ADMIN 12
#define CAP_NET_RAW 13
#define CAP_IPC_LOCK 14
#define CAP_IPC_OWNER 15
#define CAP_SYS_MODULE 16
#define CAP_SYS_RAWIO 17
#define CAP_SYS_CHROOT 18
#define CAP_SYS_PTRACE 19
#define CAP_SYS_PACCT 20
#define CAP_SYS_ADMIN 21
#define CAP_SYS_BOOT 22
#define CAP_SYS_NICE 23
#define CAP_SYS_RESOURCE 24
#define CAP_SYS_TIME 25
#define CAP_SYS_TTY_CONFIG 26
#define CAP_MKNOD 27
#define CAP_LEASE 28
#define CAP_AUDIT_WRITE 29
#define CAP_AUDIT_CONTROL 30
#define CAP_SETFCAP 31
#define CAP_MAC_OVERRIDE 32
#define CAP_MAC_ADMIN 33
#define CAP_SYSLOG 34
#define CAP_WAKE_ALARM 35
#define CAP_BLOCK_SUSPEND 36
#define CAP_AUDIT_READ 37
#define CAP_LAST_CAP CAP_AUDIT_READ
#define cap_valid(x) ((x) >= 0 && (x) <= CAP_LAST_CAP)

/* The user-visible records of capget and capset. */
#define _NORVA_CAPABILITY_VERSION_1 0x19980330
#define _NORVA_CAPABILITY_U32S_1 1
#define _NORVA_CAPABILITY_VERSION_2 0x20071026
#define _NORVA_CAPABILITY_U32S_2 2
#define _NORVA_CAPABILITY_VERSION_3 0x20080522
#define _NORVA_CAPABILITY_U32S_3 2

typedef struct __user_cap_header_struct {
	u32 version;
	int pid;
} *cap_user_header_t;

typedef struct __user_cap_data_struct {
	u32 effective;
	u32 permitted;
	u32 inheritable;
} *cap_user_data_t;

static_assert(sizeof(struct __user_cap_header_struct) == 8);
static_assert(sizeof(struct __user_cap_data_struct) == 12);

/* The options of security_capable. */
#define CAP_OPT_NONE 0x0
#define CAP_OPT_NOAUDIT 0x2

#define _KERNEL_CAPABILITY_U32S 2
#define CAP_LAST_U32_VALID_MASK 0x3f /* word 1: capabilities 32-37 */

typedef struct kernel_cap_struct {
	u32 cap[_KERNEL_CAPABILITY_U32S];
} kernel_cap_t;

#define CAP_TO_INDEX(x) ((x) >> 5)
#define CAP_TO_MASK(x) (1U << ((x) & 31))

/* The file-system subset: 0-4, 9, 27 and 32. */
#define CAP_FS_MASK_B0 0x0800021fU
#define CAP_FS_MASK_B1 0x1U

#define CAP_EMPTY_SET ((kernel_cap_t){{0, 0}})
#define CAP_FULL_SET ((kernel_cap_t){{~0U, CAP_LAST_U32_VALID_MASK}})
#define CAP_FS_SET ((kernel_cap_t){{CAP_FS_MASK_B0, CAP_FS_MASK_B1}})

static inline void cap_raise(kernel_cap_t *c, int flag) { c->cap[CAP_TO_INDEX(flag)] |= CAP_TO_MASK(flag); }
static inline void cap_lower(kernel_cap_t *c, int flag) { c->cap[CAP_TO_INDEX(flag)] &= ~CAP_TO_MASK(flag); }
static inline bool cap_raised(kernel_cap_t c, int flag)
{
	return c.cap[CAP_TO_INDEX(flag)] & CAP_TO_MASK(flag);
}

static inline kernel_cap_t cap_combine(kernel_cap_t a, kernel_cap_t b)
{
	return (kernel_cap_t){{a.cap[0] | b.cap[0], a.cap[1] | b.cap[1]}};
}
static inline kernel_cap_t cap_intersect(kernel_cap_t a, kernel_cap_t b)
{
	return (kernel_cap_t){{a.cap[0] & b.cap[0], a.cap[1] & b.cap[1]}};
}
static inline kernel_cap_t cap_drop(kernel_cap_t a, kernel_cap_t drop)
{
	return (kernel_cap_t){{a.cap[0] & ~drop.cap[0], a.cap[1] & ~drop.cap[1]}};
}
static inline bool cap_isclear(kernel_cap_t a) { return !(a.cap[0] | a.cap[1]); }
static inline bool cap_isfull(kernel_cap_t a)
{
	return a.cap[0] == ~0U && (a.cap[1] & CAP_LAST_U32_VALID_MASK) == CAP_LAST_U32_VALID_MASK;
}
/* Whether every capability of a is in set. */
static inline bool cap_issubset(kernel_cap_t a, kernel_cap_t set)
{
	return !((a.cap[0] & ~set.cap[0]) | (a.cap[1] & ~set.cap[1]));
}
static inline bool cap_equal(kernel_cap_t a, kernel_cap_t b)
{
	return a.cap[0] == b.cap[0] && a.cap[1] == b.cap[1];
}
static inline kernel_cap_t cap_drop_fs_set(kernel_cap_t a) { return cap_drop(a, CAP_FS_SET); }
static inline kernel_cap_t cap_raise_fs_set(kernel_cap_t a, kernel_cap_t permitted)
{
	return cap_combine(a, cap_intersect(permitted, CAP_FS_SET));
}

struct task_struct;
struct user_namespace;
struct inode;
struct file;
struct dentry;
struct cred;

__BEGIN_DECLS
extern int file_caps_enabled;

bool capable(int cap);
bool ns_capable(struct user_namespace *ns, int cap);
bool ns_capable_noaudit(struct user_namespace *ns, int cap);
bool file_ns_capable(const struct file *file, struct user_namespace *ns, int cap);
bool has_capability(struct task_struct *t, int cap);
bool has_capability_noaudit(struct task_struct *t, int cap);
bool has_ns_capability(struct task_struct *t, struct user_namespace *ns, int cap);
bool has_ns_capability_noaudit(struct task_struct *t, struct user_namespace *ns, int cap);
bool ptracer_capable(struct task_struct *tsk, struct user_namespace *ns);
bool privileged_wrt_inode_uidgid(struct user_namespace *ns, const struct inode *inode);
bool capable_wrt_inode_uidgid(const struct inode *inode, int cap);

long sys_capget(cap_user_header_t header, cap_user_data_t dataptr);
long sys_capset(cap_user_header_t header, const cap_user_data_t data);

/* File capabilities (security/commoncap.cpp), for the attribute calls and exec. */
int cap_convert_nscap(struct dentry *dentry, void **ivalue, size_t size);
/* The capability rules of attribute changes: 0 or -EPERM. */
int cap_inode_setxattr(struct dentry *dentry, const char *name, const void *value, size_t size,
		       int flags);
int cap_inode_removexattr(struct dentry *dentry, const char *name);
__END_DECLS

#endif
