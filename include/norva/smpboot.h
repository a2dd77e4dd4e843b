/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Per-CPU hotplug threads: a service describes its thread once and gets one
 * kernel thread bound to each online CPU, running a common loop that calls
 * its hooks.
 *
 *   static struct smp_hotplug_thread foo_threads = {
 *           .store = &foo_task, .thread_should_run = foo_should_run,
 *           .thread_fn = foo_run, .thread_comm = "foo/%u",
 *   };
 *   smpboot_register_percpu_thread(&foo_threads);
 */
#ifndef _NORVA_SMPBOOT_H
#define _NORVA_SMPBOOT_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/percpu-defs.h>
#include <norva/types.h>

struct task_struct;

struct smp_hotplug_thread {
	struct task_struct *__percpu *store;
	struct list_head list;
	int (*thread_should_run)(unsigned int cpu);
	void (*thread_fn)(unsigned int cpu);
	void (*create)(unsigned int cpu);
	void (*setup)(unsigned int cpu);
	void (*cleanup)(unsigned int cpu, bool online);
	void (*park)(unsigned int cpu);
	void (*unpark)(unsigned int cpu);
	bool selfparking;
	const char *thread_comm;
};

__BEGIN_DECLS

int smpboot_register_percpu_thread(struct smp_hotplug_thread *plug_thread);
void smpboot_unregister_percpu_thread(struct smp_hotplug_thread *plug_thread);
/* The CPU hot-plug steps of one CPU. */
int smpboot_create_threads(unsigned int cpu);
int smpboot_unpark_threads(unsigned int cpu);
int smpboot_park_threads(unsigned int cpu);

/* The idle tasks the CPUs are brought up with. */
struct task_struct *idle_thread_get(unsigned int cpu);
void idle_thread_set_boot_cpu(void);
/* Forks the idle task of every possible CPU but this one (smp_init). */
void idle_threads_init(void);

/* The death-reporting protocol of CPUs going down, for platform code. */
int cpu_report_state(int cpu);
int cpu_check_up_prepare(int cpu);
void cpu_set_state_online(int cpu);
bool cpu_wait_death(unsigned int cpu, int seconds);
bool cpu_report_death(void);

__END_DECLS

#endif
