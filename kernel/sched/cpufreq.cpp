// SPDX-License-Identifier: GPL-2.0
/*
 * The record of each CPU's utilisation hook: NULL until a governor
 * registers one; read by the scheduler under its run-queue lock.
 */
#include "sched.h"

extern "C" {

DEFINE_PER_CPU(struct update_util_data *, cpufreq_update_util_data);

} /* extern "C" */
