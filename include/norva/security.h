/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The security framework's dispatch functions: every access decision that
 * a security module may influence calls one of them, which asks the
 * registered modules in order (the capability module first). An int
 * function returns 0 or the first refusal (a module's negative error); the
 * default when no module registered the hook is 0 unless said otherwise.
 *
 *   rc = security_task_alloc(p, clone_flags);
 *   if (rc) goto undo;
 */
#ifndef _NORVA_SECURITY_H
#define _NORVA_SECURITY_H

#include <norva/capability.h>
#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/uidgid.h>

struct task_struct;
struct cred;
struct user_namespace;
struct mm_struct;
struct vm_area_struct;
struct norva_binprm;
struct dentry;
struct inode;
struct file;
struct super_block;
struct vfsmount;
struct timespec64;
struct timezone;

/* Kinds of set*id change passed to security_task_fix_setuid. */
#define NSM_SETID_ID 1  /* one ID, as by setuid */
#define NSM_SETID_RE 2  /* real and effective */
#define NSM_SETID_RES 4 /* real, effective and saved */
#define NSM_SETID_FS 8  /* file-system ID */

/* ptrace access modes. */
#define PTRACE_MODE_READ 0x01
#define PTRACE_MODE_ATTACH 0x02
#define PTRACE_MODE_NOAUDIT 0x04
#define PTRACE_MODE_FSCREDS 0x08
#define PTRACE_MODE_REALCREDS 0x10

struct kernel_siginfo;

__BEGIN_DECLS
/* The lowest address user space may map without CAP_SYS_RAWIO. */
extern unsigned long dac_mmap_min_addr;
/* What the memory code enforces: dac_mmap_min_addr, never below 32768. */
extern unsigned long mmap_min_addr;
void update_mmap_min_addr(void);

int security_init(void);

int security_ptrace_access_check(struct task_struct *child, unsigned int mode);
int security_ptrace_traceme(struct task_struct *parent);
int security_capget(struct task_struct *target, kernel_cap_t *effective, kernel_cap_t *inheritable,
		    kernel_cap_t *permitted);
int security_capset(struct cred *new_cred, const struct cred *old, const kernel_cap_t *effective,
		    const kernel_cap_t *inheritable, const kernel_cap_t *permitted);
int security_capable(const struct cred *cred, struct user_namespace *ns, int cap, unsigned int opts);
int security_syslog(int type);
int security_settime64(const struct timespec64 *ts, const struct timezone *tz);
/* 0 when the commit check lets mm charge pages; the modules decide on the administrator reserve. */
int security_vm_enough_memory_mm(struct mm_struct *mm, long pages);
int security_bprm_set_creds(struct norva_binprm *bprm);
int security_bprm_check(struct norva_binprm *bprm);
void security_bprm_committing_creds(struct norva_binprm *bprm);
void security_bprm_committed_creds(struct norva_binprm *bprm);
int security_inode_need_killpriv(struct dentry *dentry);
int security_inode_killpriv(struct dentry *dentry);
/* -EOPNOTSUPP when no module knows the attribute name. */
int security_inode_getsecurity(struct inode *inode, const char *name, void **buffer, bool alloc);
/* Extended attributes: the modules' consent, their own attributes and names. */
int security_inode_setxattr(struct dentry *dentry, const char *name, const void *value,
			    size_t size, int flags);
void security_inode_post_setxattr(struct dentry *dentry, const char *name, const void *value,
				  size_t size, int flags);
int security_inode_getxattr(struct dentry *dentry, const char *name);
int security_inode_listxattr(struct dentry *dentry);
int security_inode_removexattr(struct dentry *dentry, const char *name);
int security_inode_setsecurity(struct inode *inode, const char *name, const void *value,
			       size_t size, int flags);
/* The length of the modules' attribute names (copied into buffer when it has room). */
int security_inode_listsecurity(struct inode *inode, char *buffer, size_t buffer_size);
/*
 * An inode's security context as text, allocated by the modules (released
 * with security_release_secctx), and applying such a context to an inode
 * again (file systems that keep labels beyond their inodes).
 */
int security_inode_getsecctx(struct inode *inode, void **ctx, u32 *ctxlen);
int security_inode_notifysecctx(struct inode *inode, void *ctx, u32 ctxlen);
void security_release_secctx(char *secdata, u32 seclen);
int security_mmap_addr(unsigned long addr);
int security_mmap_file(struct file *file, unsigned long prot, unsigned long flags);
/* A protection change of vma: reqprot as asked, prot after read-implies-exec. */
int security_file_mprotect(struct vm_area_struct *vma, unsigned long reqprot, unsigned long prot);
int security_task_alloc(struct task_struct *task, unsigned long clone_flags);
void security_task_free(struct task_struct *task);
int security_cred_alloc_blank(struct cred *cred, gfp_t gfp);
void security_cred_free(struct cred *cred);
int security_prepare_creds(struct cred *new_cred, const struct cred *old, gfp_t gfp);
void security_transfer_creds(struct cred *new_cred, const struct cred *old);
int security_kernel_act_as(struct cred *new_cred, u32 secid);
int security_kernel_create_files_as(struct cred *new_cred, struct inode *inode);
int security_task_fix_setuid(struct cred *new_cred, const struct cred *old, int flags);
int security_task_setnice(struct task_struct *p, int nice);
int security_task_setioprio(struct task_struct *p, int ioprio);
int security_task_setscheduler(struct task_struct *p);
int security_task_getscheduler(struct task_struct *p);
int security_task_setpgid(struct task_struct *p, pid_t pgid);
int security_task_getpgid(struct task_struct *p);
int security_task_getsid(struct task_struct *p);
struct rlimit;
int security_task_setrlimit(struct task_struct *p, unsigned int resource, struct rlimit *new_rlim);
/* flags: 1 reading, 2 writing another task's limits. */
int security_task_prlimit(const struct cred *cred, const struct cred *tcred, unsigned int flags);
/* A signal to p; cred: sent on behalf of these credentials (NULL: the current task's). */
int security_task_kill(struct task_struct *p, struct kernel_siginfo *info, int sig, const struct cred *cred);
/* The audit record of a signal sent to t; an error refuses the send. */
int audit_signal_info(int sig, struct task_struct *t);
/* -ENOSYS when no module handles the option. */
int security_task_prctl(int option, unsigned long arg2, unsigned long arg3, unsigned long arg4,
			unsigned long arg5);
/*
 * A task's module attribute called name (the files of /proc/PID/attr): the
 * length of a new buffer in *value, freed by the caller; -EINVAL when no
 * module keeps it.
 */
int security_getprocattr(struct task_struct *p, char *name, char **value);
/* Sets the caller's own attribute called name: the bytes consumed or an error. */
int security_setprocattr(const char *name, void *value, size_t size);
int security_secctx_to_secid(const char *secdata, u32 seclen, u32 *secid);

/* File-system objects (their blobs and access checks). */
int security_file_alloc(struct file *file);
void security_file_free(struct file *file);
int security_file_permission(struct file *file, int mask);
int security_inode_alloc(struct inode *inode);
void security_inode_free(struct inode *inode);
void security_d_instantiate(struct dentry *dentry, struct inode *inode);
int security_sb_alloc(struct super_block *sb);
void security_sb_free(struct super_block *sb);

/* Directory changes, attributes and statistics of the VFS. */
struct path;
struct iattr;
struct kstatfs;
struct fown_struct;
int security_inode_create(struct inode *dir, struct dentry *dentry, umode_t mode);
int security_inode_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode);
int security_inode_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev);
int security_inode_symlink(struct inode *dir, struct dentry *dentry, const char *old_name);
int security_inode_link(struct dentry *old_dentry, struct inode *dir, struct dentry *new_dentry);
int security_inode_unlink(struct inode *dir, struct dentry *dentry);
int security_inode_rmdir(struct inode *dir, struct dentry *dentry);
int security_inode_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
			  struct dentry *new_dentry, unsigned int flags);
int security_inode_setattr(struct dentry *dentry, struct iattr *attr);
int security_inode_getattr(const struct path *path);
int security_inode_readlink(struct dentry *dentry);
int security_path_mknod(const struct path *dir, struct dentry *dentry, umode_t mode, unsigned int dev);
int security_path_mkdir(const struct path *dir, struct dentry *dentry, umode_t mode);
int security_path_symlink(const struct path *dir, struct dentry *dentry, const char *old_name);
int security_path_rmdir(const struct path *dir, struct dentry *dentry);
int security_path_unlink(const struct path *dir, struct dentry *dentry);
int security_path_link(struct dentry *old_dentry, const struct path *new_dir, struct dentry *new_dentry);
int security_path_rename(const struct path *old_dir, struct dentry *old_dentry,
			 const struct path *new_dir, struct dentry *new_dentry, unsigned int flags);
int security_path_truncate(const struct path *path);
int security_path_chmod(const struct path *path, umode_t mode);
int security_path_chown(const struct path *path, kuid_t uid, kgid_t gid);
int security_path_chroot(const struct path *path);
int security_file_fcntl(struct file *file, unsigned int cmd, unsigned long arg);
int security_file_lock(struct file *file, unsigned int cmd);
int security_file_ioctl(struct file *file, unsigned int cmd, unsigned long arg);
void security_file_set_fowner(struct file *file);
int security_file_send_sigiotask(struct task_struct *tsk, struct fown_struct *fown, int sig);
int security_sb_statfs(struct dentry *dentry);
int security_sb_mount(const char *dev_name, const struct path *path, const char *type, unsigned long flags,
		      void *data);
int security_sb_remount(struct super_block *sb, void *data);
int security_sb_umount(struct vfsmount *mnt, int flags);
int security_sb_pivotroot(const struct path *old_path, const struct path *new_path);

/* The capability module's functions, for callers that apply them directly. */
int cap_capable(const struct cred *cred, struct user_namespace *ns, int cap, unsigned int opts);
int cap_settime(const struct timespec64 *ts, const struct timezone *tz);
int cap_ptrace_access_check(struct task_struct *child, unsigned int mode);
int cap_ptrace_traceme(struct task_struct *parent);
int cap_capget(struct task_struct *target, kernel_cap_t *effective, kernel_cap_t *inheritable,
	       kernel_cap_t *permitted);
int cap_capset(struct cred *new_cred, const struct cred *old, const kernel_cap_t *effective,
	       const kernel_cap_t *inheritable, const kernel_cap_t *permitted);
int cap_bprm_set_creds(struct norva_binprm *bprm);
int cap_mmap_addr(unsigned long addr);
int cap_mmap_file(struct file *file, unsigned long reqprot, unsigned long prot, unsigned long flags);
int cap_task_fix_setuid(struct cred *new_cred, const struct cred *old, int flags);
int cap_task_prctl(int option, unsigned long arg2, unsigned long arg3, unsigned long arg4,
		   unsigned long arg5);
int cap_task_setscheduler(struct task_struct *p);
int cap_task_setioprio(struct task_struct *p, int ioprio);
int cap_task_setnice(struct task_struct *p, int nice);
int cap_vm_enough_memory(struct mm_struct *mm, long pages);
__END_DECLS

#endif
