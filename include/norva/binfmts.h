/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Program execution: one exec request (norva_binprm), built by the exec code,
 * read and changed by the binary-format loaders and the security modules
 * (which compute the new credentials into cred and say whether they raise
 * privilege); the loader records (norva_binfmt) and the calls a loader makes
 * back into the exec code, in the order it makes them.
 */
#ifndef _NORVA_BINFMTS_H
#define _NORVA_BINFMTS_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/types.h>
#include <uapi/norva/resource.h>

#define BINPRM_BUF_SIZE 128

/* One argument or environment string, terminator included (32 pages). */
#define MAX_ARG_STRLEN (32 * 4096)
/* Entries of argv or envp counted at most. */
#define MAX_ARG_STRINGS 0x7FFFFFFF
/* Argument area that needs no check against the stack limit. */
#define ARG_MIN_LIMIT (32 * 4096)
/* Ceiling of the argument area: three quarters of the default 8 MiB stack. */
#define ARG_MAX_LIMIT (6UL * 1024 * 1024)
/* Deepest loader nesting: depths 0 to 5; a seventh level fails with -ELOOP. */
#define BINPRM_MAX_RECURSION 5

/* unsafe bits. */
#define NSM_UNSAFE_SHARE 1         /* fs_struct shared outside the thread group */
#define NSM_UNSAFE_PTRACE 2        /* the task is traced */
#define NSM_UNSAFE_NO_NEW_PRIVS 4  /* the task has no_new_privs */

/* interp_flags bits. */
#define BINPRM_FLAGS_ENFORCE_NONDUMP 1     /* the caller may not read the file */
#define BINPRM_FLAGS_EXECFD 2              /* program passed as descriptor interp_data */
#define BINPRM_FLAGS_PATH_INACCESSIBLE 4   /* directory descriptor is close-on-exec */

/* Personality bits a privilege-raising exec clears (per_clear). */
#define PER_CLEAR_ON_SETID 0x0740000U

/* setup_arg_pages' executable_stack. */
#define EXSTACK_DEFAULT 0   /* the architecture's default */
#define EXSTACK_DISABLE_X 1 /* not executable */
#define EXSTACK_ENABLE_X 2  /* executable */

struct vm_area_struct;
struct mm_struct;
struct file;
struct cred;
struct filename;
struct module;
struct coredump_params;
struct path;
struct task_struct;

struct norva_binprm {
	char buf[BINPRM_BUF_SIZE];
	struct vm_area_struct *vma;
	unsigned long vma_pages;
	struct mm_struct *mm;
	unsigned long p;
	unsigned int called_set_creds : 1;
	unsigned int cap_elevated : 1;
	unsigned int secureexec : 1;
	unsigned int recursion_depth;
	struct file *file;
	struct cred *cred;
	int unsafe;
	unsigned int per_clear;
	int argc, envc;
	const char *filename;
	const char *interp;
	unsigned interp_flags;
	unsigned interp_data;
	unsigned long loader, exec;
	struct rlimit rlim_stack;
};

/* One binary-format loader: a static object of its loader, on the list formats. */
struct norva_binfmt {
	struct list_head lh;
	struct module *module; /* NULL for the built-in loaders */
	/* >= 0: took the program; -ENOEXEC: not this format; else an error. */
	int (*load_binary)(struct norva_binprm *bprm);
	int (*load_shlib)(struct file *file);
	int (*core_dump)(struct coredump_params *cprm);
	unsigned long min_coredump; /* smallest core-size limit worth attempting */
};

__BEGIN_DECLS

/* Loader list: insert != 0 adds at the head, else at the tail. */
void __register_binfmt(struct norva_binfmt *fmt, int insert);
void unregister_binfmt(struct norva_binfmt *fmt);

static inline void register_binfmt(struct norva_binfmt *fmt)
{
	__register_binfmt(fmt, 0);
}

static inline void insert_binfmt(struct norva_binfmt *fmt)
{
	__register_binfmt(fmt, 1);
}

/*
 * Kernel-side exec. filename is taken over (released on every path); argv
 * and envp are NULL-terminated arrays read with the caller's access limit
 * (a kernel thread may pass kernel arrays). 0: the caller returns to user
 * mode in the new program; else a negative error, old program intact.
 * do_execve_file runs file (named "none"): the caller hands over its
 * reference with write access already denied (deny_write_access).
 */
int do_execve(struct filename *filename, const char __user *const __user *argv,
	      const char __user *const __user *envp);
int do_execveat(int fd, struct filename *filename, const char __user *const __user *argv,
		const char __user *const __user *envp, int flags);
int do_execve_file(struct file *file, const char __user *const __user *argv,
		   const char __user *const __user *envp);

/* Calls for loaders, in the order a loader uses them. */
int prepare_binprm(struct norva_binprm *bprm);
int search_binary_handler(struct norva_binprm *bprm);
int remove_arg_zero(struct norva_binprm *bprm);
int copy_strings_kernel(int argc, const char *const *argv, struct norva_binprm *bprm);
int bprm_change_interp(const char *interp, struct norva_binprm *bprm);
struct file *open_exec(const char *name);
void would_dump(struct norva_binprm *bprm, struct file *file);
ssize_t read_code(struct file *file, unsigned long addr, loff_t pos, size_t len);

/* Point of no return and set-up of the new process. */
int flush_old_exec(struct norva_binprm *bprm);
void setup_new_exec(struct norva_binprm *bprm);
void install_exec_creds(struct norva_binprm *bprm);
int setup_arg_pages(struct norva_binprm *bprm, unsigned long stack_top, int executable_stack);
void finalize_exec(struct norva_binprm *bprm);
void set_binfmt(struct norva_binfmt *new_fmt);

/* Whether the mount or the file system forbids running programs from path. */
bool path_noexec(const struct path *path);

/* The task name: read under the task lock; set to at most 15 characters. */
char *__get_task_comm(char *buf, size_t buf_size, struct task_struct *tsk);
void __set_task_comm(struct task_struct *tsk, const char *buf, bool exec);

/* The system calls. */
long sys_execve(const char __user *filename, const char __user *const __user *argv,
		const char __user *const __user *envp);
long sys_execveat(int fd, const char __user *filename, const char __user *const __user *argv,
		  const char __user *const __user *envp, int flags);

__END_DECLS

#endif
