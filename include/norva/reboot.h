/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Taking the machine down: restart, halt and power-off, the notifier chains
 * drivers join to act before it goes down (reboot notifiers) or to provide
 * the restart itself (restart handlers), and the orderly variants that ask
 * user space to shut down first.
 */
#ifndef _NORVA_REBOOT_H
#define _NORVA_REBOOT_H

#include <norva/compiler.h>
#include <norva/mutex.h>
#include <norva/notifier.h>
#include <uapi/norva/reboot.h>

/* Events of the reboot notifier chain. */
#define SYS_DOWN 0x0001 /* restart; data: the command or NULL */
#define SYS_RESTART SYS_DOWN
#define SYS_HALT 0x0002
#define SYS_POWER_OFF 0x0003

enum reboot_mode {
	REBOOT_UNDEFINED = -1,
	REBOOT_COLD = 0,
	REBOOT_WARM,
	REBOOT_HARD,
	REBOOT_SOFT,
	REBOOT_GPIO,
};

struct device;
struct pid;

__BEGIN_DECLS
/* The restart mode passed to the restart handlers (default REBOOT_HARD). */
extern int reboot_mode;
/* The CPU restart, halt and power-off run on. */
extern int reboot_cpu;
/* The restart key: 1 restarts at once, 0 sends SIGINT to cad_pid. */
extern int C_A_D;
/* The process the restart key signals; start-up sets it to the initial process. */
extern struct pid *cad_pid;
/* Platform hooks: called before the other CPUs stop, and the power-off itself. */
extern void (*pm_power_off_prepare)(void);
extern void (*pm_power_off)(void);
/* Serialises the reboot commands with suspend and hibernation. */
extern struct mutex system_transition_mutex;
/* The programs the orderly variants run. */
extern char poweroff_cmd[256];

int register_reboot_notifier(struct notifier_block *nb);
int unregister_reboot_notifier(struct notifier_block *nb);
/* Registers until dev's driver goes away: 0, -ENOMEM or the registration's error. */
int devm_register_reboot_notifier(struct device *dev, struct notifier_block *nb);
int register_restart_handler(struct notifier_block *nb);
int unregister_restart_handler(struct notifier_block *nb);

void kernel_restart_prepare(char *cmd);
void __noreturn kernel_restart(char *cmd);
void __noreturn kernel_halt(void);
/* Returns only when the platform has no power-off hook or it failed. */
void kernel_power_off(void);
void emergency_restart(void);
/* Calls the restart handlers; returns when none restarted the machine. */
void do_kernel_restart(char *cmd);
void migrate_to_reboot_cpu(void);

void orderly_poweroff(bool force);
void orderly_reboot(void);
void ctrl_alt_del(void);

/* "reboot=": a comma-separated list of modes and the CPU; returns 1. */
int reboot_setup(char *str);

/* The architecture's last steps. */
void __noreturn machine_restart(char *cmd);
void __noreturn machine_halt(void);
void machine_power_off(void);

long sys_reboot(int magic1, int magic2, unsigned int cmd, void __user *arg);
__END_DECLS

#endif
