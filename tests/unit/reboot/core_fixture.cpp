// SPDX-License-Identifier: GPL-2.0
// The shutdown tests' fixture, built with the kernel's headers: each
// neighbour of the reboot code records its call in one trace, in order;
// the architecture's last steps and do_exit leave through the test's
// escape (they do not return in the kernel either).
#include <norva/capability.h>
#include <norva/cpu.h>
#include <norva/cpumask.h>
#include <norva/device.h>
#include <norva/fs.h>
#include <norva/kmsg_dump.h>
#include <norva/mutex.h>
#include <norva/pid_namespace.h>
#include <norva/reboot.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/slab.h>
#include <norva/signal.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/syscore_ops.h>
#include <norva/umh.h>
#include <norva/user_namespace.h>

extern "C" {

enum system_states system_state;
struct pid_namespace init_pid_ns;
struct user_namespace init_user_ns;

struct task_struct *get_current(void) { return &init_task; }

/* One device's managed resources: released, newest first, when its driver goes. */
static struct {
	dr_release_t release;
	void *res;
} devres[4];
static int nr_devres;

void *devres_alloc_node(dr_release_t release, size_t size, gfp_t gfp, int nid)
{
	void *res = kzalloc(size, gfp);

	if (res && nr_devres < 4)
		devres[nr_devres].release = release;
	return res;
}

void devres_add(struct device *dev, void *res) { devres[nr_devres++].res = res; }
void devres_free(void *res) { kfree(res); }

void fx_driver_detach(void)
{
	while (nr_devres) {
		nr_devres--;
		devres[nr_devres].release(NULL, devres[nr_devres].res);
		kfree(devres[nr_devres].res);
	}
}
void (*pm_power_off)(void);

static char trace_buf[4096];

static void trace(const char *text)
{
	if (trace_buf[0])
		strlcat(trace_buf, " ", sizeof(trace_buf));
	strlcat(trace_buf, text, sizeof(trace_buf));
}

const char *fx_trace(void) { return trace_buf; }
void fx_trace_clear(void) { trace_buf[0] = '\0'; }
void fx_trace_add(const char *text) { trace(text); }

void (*fx_escape)(void);
static bool cap_sys_boot;
static bool sys_mutex_held;
static int umh_result;

void fx_set_cap_sys_boot(bool on) { cap_sys_boot = on; }
bool fx_mutex_held(void) { return sys_mutex_held; }
void fx_mutex_reset(void) { sys_mutex_held = false; }
void fx_set_umh_result(int result) { umh_result = result; }
int fx_system_state(void) { return system_state; }
bool fx_current_pinned(void) { return current->flags & PF_NO_SETAFFINITY; }
void fx_reset_current(void) { current->flags &= ~PF_NO_SETAFFINITY; }
void fx_set_online(unsigned int cpu, bool on) { set_cpu_online(cpu, on); }

static void power_off_that_returns(void) { trace("pm_power_off"); }
void fx_set_power_off_hook(bool on) { pm_power_off = on ? power_off_that_returns : NULL; }

bool ns_capable(struct user_namespace *ns, int cap)
{
	return ns == &init_user_ns && cap == CAP_SYS_BOOT && cap_sys_boot;
}

struct pid_namespace *task_active_pid_ns(struct task_struct *tsk) { return &init_pid_ns; }

int set_cpus_allowed_ptr(struct task_struct *p, const struct cpumask *new_mask)
{
	char buf[32];

	snprintf(buf, sizeof(buf), "bind:%u", cpumask_first(new_mask));
	trace(buf);
	return 0;
}

void mutex_lock(struct mutex *lock)
{
	if (sys_mutex_held)
		trace("deadlock");
	sys_mutex_held = true;
}

void mutex_unlock(struct mutex *lock) { sys_mutex_held = false; }

/* One test thread: the chain's semaphore has nothing to exclude. */
void down_read(struct rw_semaphore *sem) {}
void up_read(struct rw_semaphore *sem) {}
void down_write(struct rw_semaphore *sem) {}
void up_write(struct rw_semaphore *sem) {}

void device_shutdown(void) { trace("devices"); }
int usermodehelper_disable(void) { trace("umh-off"); return 0; }
void syscore_shutdown(void) { trace("syscore"); }
void cpu_hotplug_disable(void) { trace("hotplug-off"); }
void emergency_sync(void) { trace("sync"); }

void kmsg_dump(enum kmsg_dump_reason reason)
{
	char buf[16];

	snprintf(buf, sizeof(buf), "dump:%d", reason);
	trace(buf);
}

int kill_pid(struct pid *pid, int sig, int priv)
{
	char buf[32];

	snprintf(buf, sizeof(buf), "kill:%d:%d", sig, priv);
	trace(buf);
	return 0;
}

int call_usermodehelper(const char *path, char **argv, char **envp, int wait)
{
	char buf[160];

	snprintf(buf, sizeof(buf), "run:%s:%s:%s:%s:%d", path, argv[1] ? argv[1] : "-", envp[0],
		 envp[1], wait);
	trace(buf);
	return umh_result;
}

void do_exit(long code)
{
	char buf[16];

	snprintf(buf, sizeof(buf), "exit:%ld", code);
	trace(buf);
	fx_escape();
	__builtin_unreachable();
}

void machine_restart(char *cmd)
{
	char buf[300];

	snprintf(buf, sizeof(buf), "machine-restart:%s", cmd ? cmd : "NULL");
	trace(buf);
	fx_escape();
	__builtin_unreachable();
}

void machine_halt(void)
{
	trace("machine-halt");
	fx_escape();
	__builtin_unreachable();
}

void machine_power_off(void)
{
	trace("machine-power-off");
	if (pm_power_off)
		pm_power_off();
}

} /* extern "C" */
