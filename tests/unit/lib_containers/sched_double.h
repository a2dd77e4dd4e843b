// Test-side control of the scheduler and mutex doubles (sched_double.cpp).
#ifndef NORVA_LIB_CONTAINERS_SCHED_DOUBLE_H
#define NORVA_LIB_CONTAINERS_SCHED_DOUBLE_H

struct mutex;

// Tasks currently asleep in schedule().
int host_sleepers();

mutex *host_mutex_new();
void host_mutex_delete(mutex *m);
bool host_mutex_trylock(mutex *m);
extern "C" void mutex_unlock(mutex *lock);

#endif
