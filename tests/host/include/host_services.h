// The services of the host test doubles that kernel-side test code calls
// (C linkage, no host headers); host-side tests get them through host.h.
#ifndef NORVA_TESTS_HOST_SERVICES_H
#define NORVA_TESTS_HOST_SERVICES_H

// Runs queued work items of the workqueue double, at most limit; how many ran.
extern "C" int host_workqueue_pump(int limit);

// Runs the callbacks queued on the RCU double: a grace period ends.
extern "C" void host_rcu_grace_period();

#endif
