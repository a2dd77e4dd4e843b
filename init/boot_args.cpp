// SPDX-License-Identifier: GPL-2.0
/*
 * The full parse of the command line: every word goes to its boot option,
 * and the words no option claims become the init program's arguments and
 * environment strings.
 */
#include <norva/cmdline.h>
#include <norva/err.h>
#include <norva/init.h>
#include <norva/memblock.h>
#include <norva/moduleparam.h>
#include <norva/printk.h>
#include <norva/stddef.h>
#include <norva/string.h>
#include <asm/memory.h>
#include <asm/setup.h>

#include "boot_args.h"

/* Room of each init vector: the name, up to 32 words and the terminating NULL. */
#define MAX_INIT_ARGS 32
#define MAX_INIT_ENVS 32

extern "C" {
extern const struct obs_kernel_param __setup_start[], __setup_end[];

const char *argv_init[MAX_INIT_ARGS + 2] = {"init", NULL};
const char *envp_init[MAX_INIT_ENVS + 2] = {"HOME=/", "TERM=norva", NULL};
const char *panic_later, *panic_param;

char *saved_command_line;
char *static_command_line;
char *initcall_command_line;

char *execute_command;
char *ramdisk_execute_command;
unsigned int reset_devices;
}

namespace {

/* A boot-memory copy of a string, for the life of the system. */
char *__init boot_copy(const char *src, size_t len)
{
	phys_addr_t pa = memblock_alloc(len + 1, 8);
	char *copy = (char *)__va(pa);

	memcpy(copy, src, len);
	copy[len] = '\0';
	return copy;
}

/*
 * The ordinary (non-early) options whose name begins param: the first
 * handler that takes the word consumes it; an early option of that name
 * counts as taking it too, having run already.
 */
bool __init obsolete_checksetup(char *line)
{
	bool had_early_param = false;

	for (const struct obs_kernel_param *p = __setup_start; p < __setup_end; p++) {
		size_t n = strlen(p->str);

		if (!parameqn(line, p->str, n))
			continue;
		if (p->early) {
			if (line[n] == '\0' || line[n] == '=')
				had_early_param = true;
		} else if (!p->setup_func) {
			pr_warn("Parameter %s is obsolete, ignored\n", p->str);
			return true;
		} else if (p->setup_func(line + n)) {
			return true;
		}
	}
	return had_early_param;
}

/* Appends word to an init vector; false when the vector is full. */
bool __init add_init_word(const char **vec, unsigned int slots, char *word, size_t match)
{
	unsigned int i;

	for (i = 0; vec[i]; i++) {
		if (i == slots)
			return false;
		if (match && !strncmp(word, vec[i], match))
			break;
	}
	vec[i] = word;
	return true;
}

} /* namespace */

extern "C" {

void __init setup_command_line(char *command_line)
{
	saved_command_line = boot_copy(boot_command_line, strlen(boot_command_line));
	static_command_line = boot_copy(command_line, strlen(command_line));
	/* Each initcall level parses a fresh copy of the whole line here. */
	initcall_command_line = boot_copy(boot_command_line, strlen(boot_command_line));
}

/* Puts back the "=" (and a value's opening quote) that the word splitter removed. */
int __init repair_env_string(char *param, char *val, const char *unused, void *arg)
{
	if (val) {
		if (val == param + strlen(param) + 1) {
			val[-1] = '=';
		} else if (val == param + strlen(param) + 2) {
			val[-2] = '=';
			memmove(val - 1, val, strlen(val) + 1);
		}
	}
	return 0;
}

int __init unknown_bootoption(char *param, char *val, const char *unused, void *arg)
{
	repair_env_string(param, val, unused, NULL);

	if (obsolete_checksetup(param))
		return 0;

	/* A parameter of a module that is not built in. */
	const char *dot = strchr(param, '.');
	if (dot && (!val || dot < val))
		return 0;

	if (panic_later)
		return 0;

	if (val) {
		/* An environment string; a later value replaces an earlier one. */
		if (!add_init_word(envp_init, MAX_INIT_ENVS, param, val - param)) {
			panic_later = "env";
			panic_param = param;
		}
	} else if (!add_init_word(argv_init, MAX_INIT_ARGS, param, 0)) {
		panic_later = "init";
		panic_param = param;
	}
	return 0;
}

/* The words after "--": all of them are init's arguments. */
int __init set_init_arg(char *param, char *val, const char *unused, void *arg)
{
	if (panic_later)
		return 0;

	repair_env_string(param, val, unused, NULL);
	if (!add_init_word(argv_init, MAX_INIT_ARGS, param, 0)) {
		panic_later = "init";
		panic_param = param;
	}
	return 0;
}

void __init parse_boot_args(void)
{
	char *after_dashes = parse_args("Booting kernel", static_command_line, __start___param,
					(unsigned)(__stop___param - __start___param), -1, -1, NULL,
					unknown_bootoption);
	if (!IS_ERR_OR_NULL(after_dashes))
		parse_args("Setting init args", after_dashes, NULL, 0, -1, -1, NULL, set_init_arg);
}

} /* extern "C" */

/* Arguments given to init before "init=" or "rdinit=" are dropped. */
static void __init drop_init_args(void)
{
	for (unsigned int i = 1; i < MAX_INIT_ARGS; i++)
		argv_init[i] = NULL;
}

static int __init init_setup(char *str)
{
	execute_command = str;
	drop_init_args();
	return 1;
}
__setup("init=", init_setup);

static int __init rdinit_setup(char *str)
{
	ramdisk_execute_command = str;
	drop_init_args();
	return 1;
}
__setup("rdinit=", rdinit_setup);

static int __init set_reset_devices(char *str)
{
	reset_devices = 1;
	return 1;
}
__setup("reset_devices", set_reset_devices);
