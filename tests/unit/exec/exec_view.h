/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the exec tests drive and read, in plain types that both the
 * kernel-side fixture and the GoogleTest side compile.
 */
#ifndef EXEC_VIEW_H
#define EXEC_VIEW_H

#define EV_BUF_SIZE 128
#define EV_MAX_ARGS 16
#define EV_STR 160

/* What one exec request ended as. */
struct ev_result {
	int ret;
	int argc;                        /* the request's count */
	int nargs;                       /* strings on the modelled stack */
	char argv[EV_MAX_ARGS][EV_STR];  /* lowest address first: argv[0] first */
	char interp[EV_STR];             /* the request's interp */
	char loaded[EV_STR];             /* the file the test loader took, "" if none */
	int file_held;                   /* the request still owns a file */
	int segv;                        /* SIGSEGV forced on the task */
	int module_requests;
	char module[EV_STR];             /* the last module name asked for */
	int opens, puts;                 /* exec opens and file releases */
	int bad_puts;                    /* releases of a file still write-denied */
};

#ifdef __cplusplus
extern "C" {
#endif
/* Parses a copy of the 128-byte header; name and arg get the strings ("" for no arg). */
int ev_parse(const char *buf, char *name, char *arg, int *has_arg);
int ev_arg_size_fits(unsigned long size, unsigned long stack_cur);

/*
 * Loaders: the script loader first, then a test loader that takes files
 * beginning "\177ELF" (or, when it fails_late, passes the point of no
 * return and then fails with -EFAULT).
 */
void ev_reset(void);
/* A file the exec open can find: its first len bytes of content. */
void ev_add_file(const char *name, const char *content, int len);
void ev_set_module_result(int ret);
void ev_set_fails_late(int on);
/* Adds a loader at the head that refuses everything with -ENOEXEC. */
void ev_insert_refusing_loader(void);

/*
 * Runs the loader search for path as the exec code hands it over: file
 * open and header read, argv on the stack, interp = path; interp_flags
 * as given.
 */
void ev_exec(const char *path, const char *const *argv, int argc, unsigned interp_flags,
	     struct ev_result *res);
#ifdef __cplusplus
}
#endif

#endif
