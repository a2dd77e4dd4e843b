// SPDX-License-Identifier: GPL-2.0
/*
 * Root domains: the sets of CPUs that share deadline admission and the
 * maps of their CPUs' real-time priorities and earliest deadlines. No
 * partitioning is built, so every CPU is attached to the default domain
 * at start-up.
 */
#include "sched.h"

extern "C" {

struct root_domain def_root_domain;

/* Before the scheduler runs. */
void init_defrootdomain(void)
{
	cpumask_clear(&def_root_domain.span);
	cpumask_clear(&def_root_domain.online);
	init_dl_bw(&def_root_domain.dl_bw);
	cpudl_init(&def_root_domain.cpudl);
	cpupri_init(&def_root_domain.cpupri);
	atomic_set(&def_root_domain.refcount, 1);
}

/* Attaches rq to rd (start-up: nobody else looks at the queue yet). */
void rq_attach_root(struct rq *rq, struct root_domain *rd)
{
	rq->rd = rd;
	cpumask_set_cpu((unsigned int)cpu_of(rq), &rd->span);
}

} /* extern "C" */
