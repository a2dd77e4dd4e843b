/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Security-module hooks: one list per hook in security_hook_heads, filled
 * once at start-up by security_add_hooks and walked by the dispatch
 * functions of include/norva/security.h. A module declares its entries in
 * a static array and registers them from its start function:
 *
 *   static struct security_hook_list my_hooks[] __ro_after_init = {
 *           NSM_HOOK_INIT(capable, my_capable),
 *   };
 *   security_add_hooks(my_hooks, ARRAY_SIZE(my_hooks), "mine");
 *
 * NSM_HOOKS lists the hooks in the order of the heads, each as
 * X(name, result type, (parameters), (arguments)). The hooks of other
 * subsystems' objects join this table, at their place, with those objects.
 */
#ifndef _NORVA_NSM_HOOKS_H
#define _NORVA_NSM_HOOKS_H

#include <norva/capability.h>
#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/types.h>

struct task_struct;
struct rlimit;
struct cred;
struct user_namespace;
struct mm_struct;
struct norva_binprm;
struct dentry;
struct inode;
struct file;
struct timespec64;
struct timezone;

#define NSM_HOOKS(X)                                                                                     \
	X(ptrace_access_check, int, (struct task_struct * child, unsigned int mode), (child, mode))          \
	X(ptrace_traceme, int, (struct task_struct * parent), (parent))                                      \
	X(capget, int,                                                                                       \
	  (struct task_struct * target, kernel_cap_t * effective, kernel_cap_t * inheritable,               \
	   kernel_cap_t * permitted),                                                                        \
	  (target, effective, inheritable, permitted))                                                       \
	X(capset, int,                                                                                       \
	  (struct cred * new_cred, const struct cred *old, const kernel_cap_t *effective,                     \
	   const kernel_cap_t *inheritable, const kernel_cap_t *permitted),                                  \
	  (new_cred, old, effective, inheritable, permitted))                                                \
	X(capable, int, (const struct cred *cred, struct user_namespace *ns, int cap, unsigned int opts),     \
	  (cred, ns, cap, opts))                                                                             \
	X(syslog, int, (int type), (type))                                                                   \
	X(settime, int, (const struct timespec64 *ts, const struct timezone *tz), (ts, tz))                 \
	X(vm_enough_memory, int, (struct mm_struct * mm, long pages), (mm, pages))                           \
	X(bprm_set_creds, int, (struct norva_binprm * bprm), (bprm))                                         \
	X(bprm_check_security, int, (struct norva_binprm * bprm), (bprm))                                    \
	X(bprm_committing_creds, void, (struct norva_binprm * bprm), (bprm))                                 \
	X(bprm_committed_creds, void, (struct norva_binprm * bprm), (bprm))                                  \
	X(inode_need_killpriv, int, (struct dentry * dentry), (dentry))                                      \
	X(inode_killpriv, int, (struct dentry * dentry), (dentry))                                           \
	X(inode_getsecurity, int, (struct inode * inode, const char *name, void **buffer, bool alloc),       \
	  (inode, name, buffer, alloc))                                                                      \
	X(mmap_addr, int, (unsigned long addr), (addr))                                                      \
	X(mmap_file, int, (struct file * file, unsigned long reqprot, unsigned long prot, unsigned long flags), \
	  (file, reqprot, prot, flags))                                                                      \
	X(task_alloc, int, (struct task_struct * task, unsigned long clone_flags), (task, clone_flags))      \
	X(task_free, void, (struct task_struct * task), (task))                                              \
	X(cred_alloc_blank, int, (struct cred * cred, gfp_t gfp), (cred, gfp))                               \
	X(cred_free, void, (struct cred * cred), (cred))                                                     \
	X(cred_prepare, int, (struct cred * new_cred, const struct cred *old, gfp_t gfp), (new_cred, old, gfp)) \
	X(cred_transfer, void, (struct cred * new_cred, const struct cred *old), (new_cred, old))            \
	X(kernel_act_as, int, (struct cred * new_cred, u32 secid), (new_cred, secid))                        \
	X(kernel_create_files_as, int, (struct cred * new_cred, struct inode * inode), (new_cred, inode))    \
	X(task_fix_setuid, int, (struct cred * new_cred, const struct cred *old, int flags),                 \
	  (new_cred, old, flags))                                                                            \
	X(task_setnice, int, (struct task_struct * p, int nice), (p, nice))                                  \
	X(task_setioprio, int, (struct task_struct * p, int ioprio), (p, ioprio))                            \
	X(task_setscheduler, int, (struct task_struct * p), (p))                                             \
	X(task_getscheduler, int, (struct task_struct * p), (p))                                             \
	X(task_setpgid, int, (struct task_struct * p, pid_t pgid), (p, pgid))                                \
	X(task_getpgid, int, (struct task_struct * p), (p))                                                  \
	X(task_getsid, int, (struct task_struct * p), (p))                                                   \
	X(task_setrlimit, int, (struct task_struct * p, unsigned int resource, struct rlimit * new_rlim),    \
	  (p, resource, new_rlim))                                                                           \
	X(task_prlimit, int, (const struct cred *cred, const struct cred *tcred, unsigned int flags),        \
	  (cred, tcred, flags))                                                                              \
	X(task_prctl, int,                                                                                   \
	  (int option, unsigned long arg2, unsigned long arg3, unsigned long arg4, unsigned long arg5),      \
	  (option, arg2, arg3, arg4, arg5))                                                                  \
	X(getprocattr, int, (struct task_struct * p, char *name, char **value), (p, name, value))           \
	X(setprocattr, int, (const char *name, void *value, size_t size), (name, value, size))             \
	X(secctx_to_secid, int, (const char *secdata, u32 seclen, u32 *secid), (secdata, seclen, secid))

#define __NSM_OPTION(name, ret, params, args) ret(*name) params;
union security_list_options {
	NSM_HOOKS(__NSM_OPTION)
};
#undef __NSM_OPTION

#define __NSM_HEAD(name, ret, params, args) struct hlist_head name;
struct security_hook_heads {
	NSM_HOOKS(__NSM_HEAD)
};
#undef __NSM_HEAD

/* One registration: a module's function for one hook. */
struct security_hook_list {
	struct hlist_node list;
	struct hlist_head *head;
	union security_list_options hook;
	const char *nsm;
};

#define NSM_HOOK_INIT(HEAD, HOOK) \
	{ .list = {}, .head = &security_hook_heads.HEAD, .hook = {.HEAD = HOOK}, .nsm = nullptr }

/* Events of the policy-change notifier chain. */
enum nsm_event {
	NSM_POLICY_CHANGE,
};

struct notifier_block;

__BEGIN_DECLS
extern struct security_hook_heads security_hook_heads;
extern char *nsm_names;

void security_add_hooks(struct security_hook_list *hooks, int count, const char *nsm);
int security_module_enable(const char *module);
void capability_add_hooks(void);
int register_nsm_notifier(struct notifier_block *nb);
int unregister_nsm_notifier(struct notifier_block *nb);
int call_nsm_notifier(enum nsm_event event, void *data);
__END_DECLS

#endif
