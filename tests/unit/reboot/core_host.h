// The shutdown tests' view of the reboot code and of core_fixture.cpp.
#pragma once

extern "C" {
#ifndef NORVA_VIEW_CHECK
struct notifier_block {
	int (*notifier_call)(notifier_block *nb, unsigned long action, void *data);
	notifier_block *next;
	int priority;
};
#endif
struct device;

extern int reboot_mode;
extern int reboot_cpu;
extern int C_A_D;
extern void (*pm_power_off_prepare)(void);

long sys_reboot(int magic1, int magic2, unsigned int cmd, void *arg);
void kernel_restart(char *cmd);
void kernel_halt(void);
void kernel_power_off(void);
void emergency_restart(void);
void do_kernel_restart(char *cmd);
int register_reboot_notifier(notifier_block *nb);
int unregister_reboot_notifier(notifier_block *nb);
int register_restart_handler(notifier_block *nb);
int unregister_restart_handler(notifier_block *nb);
int devm_register_reboot_notifier(struct device *dev, notifier_block *nb);
void ctrl_alt_del(void);
void orderly_poweroff(bool force);
void orderly_reboot(void);

// Fixture
const char *fx_trace(void);
void fx_trace_clear(void);
void fx_trace_add(const char *text);
extern void (*fx_escape)(void);
void fx_set_cap_sys_boot(bool on);
bool fx_mutex_held(void);
void fx_mutex_reset(void);
void fx_set_umh_result(int result);
int fx_system_state(void);
bool fx_current_pinned(void);
void fx_reset_current(void);
void fx_set_online(unsigned int cpu, bool on);
void fx_set_power_off_hook(bool on);
int host_workqueue_pump(int limit);
void fx_driver_detach(void);
}
