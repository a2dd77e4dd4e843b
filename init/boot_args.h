/* SPDX-License-Identifier: GPL-2.0 */
/* The command line's copies and its full parse, for start_kernel. */
#ifndef _INIT_BOOT_ARGS_H
#define _INIT_BOOT_ARGS_H

#include <norva/compiler.h>

__BEGIN_DECLS
extern const char *argv_init[];
extern const char *envp_init[];
/* The programs of "init=" and "rdinit=" (NULL when not given). */
extern char *execute_command;
extern char *ramdisk_execute_command;
/* Set when an init vector overflowed: "init" or "env", and the word. */
extern const char *panic_later, *panic_param;
extern char *saved_command_line;
extern char *static_command_line;
extern char *initcall_command_line;

/* Keeps copies of the command line: the whole one and the architecture's. */
void setup_command_line(char *command_line);
/* Hands every word to its boot option; the rest go to the init program. */
void parse_boot_args(void);
int unknown_bootoption(char *param, char *val, const char *doing, void *arg);
int set_init_arg(char *param, char *val, const char *doing, void *arg);
int repair_env_string(char *param, char *val, const char *doing, void *arg);
__END_DECLS

#endif
