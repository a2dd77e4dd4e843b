// Kernel-side fixture of the RCU tests: the inline sequence operations
// and the list layout, reached through small C entry points.
#include <norva/rcu_segcblist.h>
#include <norva/rcupdate_wait.h>

#include "../../../kernel/rcu/rcu.h"

static_assert(sizeof(struct rcu_cblist) == 16);
static_assert(sizeof(struct rcu_segcblist) == 44);
static_assert(__builtin_offsetof(struct rcu_segcblist, gp_seq) == 20);

extern "C" {

/* The stall-timeout setting, owned by the boot options elsewhere. */
int rcu_cpu_stall_timeout = 21;

unsigned long kt_gp_seq_init(void) { return RCU_GP_SEQ_INIT; }
unsigned long kt_seq_snap(unsigned long s) { return rcu_seq_snap(&s); }
unsigned long kt_seq_start(unsigned long s) { rcu_seq_start(&s); return s; }
unsigned long kt_seq_end(unsigned long s) { rcu_seq_end(&s); return s; }
bool kt_seq_done(unsigned long cur, unsigned long s) { return rcu_seq_done(&cur, s); }
bool kt_seq_started(unsigned long cur, unsigned long s) { return rcu_seq_started(&cur, s); }
bool kt_seq_completed_gp(unsigned long o, unsigned long n) { return rcu_seq_completed_gp(o, n); }
bool kt_seq_new_gp(unsigned long o, unsigned long n) { return rcu_seq_new_gp(o, n); }
unsigned long kt_seq_ctr(unsigned long s) { return rcu_seq_ctr(s); }
int kt_seq_state(unsigned long s) { return rcu_seq_state(s); }

void kt_set_stall_timeout(int t) { rcu_cpu_stall_timeout = t; }
int kt_stall_timeout(void) { return rcu_cpu_stall_timeout; }

/* __wait_rcu_gp with posting functions that count their calls and complete at once. */
static int posted[2];
static void post_a(struct rcu_head *h, rcu_callback_t f) { posted[0]++; f(h); }
static void post_b(struct rcu_head *h, rcu_callback_t f) { posted[1]++; f(h); }

void kt_wait_gp(const char *which, int *na, int *nb)
{
	call_rcu_func_t fns[4];
	struct rcu_synchronize rs[4];
	int n = 0;

	for (; which[n]; n++)
		fns[n] = which[n] == 'a' ? post_a : post_b;
	posted[0] = posted[1] = 0;
	__wait_rcu_gp(false, n, fns, rs);
	*na = posted[0];
	*nb = posted[1];
}

} /* extern "C" */
