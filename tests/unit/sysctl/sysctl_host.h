// The tunables' table entry and entry points as host tests see them
// (sysctl_kside.cpp checks the layout against the kernel's; view_check.cpp
// compiles the entry points after the kernel's own headers).
#ifndef SYSCTL_HOST_H
#define SYSCTL_HOST_H

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#include <cstdint>

struct ctl_table;
struct ctl_table_header;
struct ctl_table_set;
struct ctl_table_root;
typedef int proc_handler(ctl_table *ctl, int write, void *buffer, size_t *lenp, int64_t *ppos);

struct ctl_table {
	const char *procname;
	void *data;
	int maxlen;
	unsigned short mode;
	ctl_table *child;
	::proc_handler *proc_handler;
	void *poll;
	void *extra1;
	void *extra2;
};

struct ctl_path {
	const char *procname;
};
#endif

extern "C" {
extern ctl_table sysctl_mount_point[];
ctl_table_header *__register_sysctl_table(ctl_table_set *set, const char *path, ctl_table *table);
ctl_table_header *register_sysctl(const char *path, ctl_table *table);
ctl_table_header *register_sysctl_paths(const ctl_path *path, ctl_table *table);
ctl_table_header *register_sysctl_table(ctl_table *table);
void unregister_sysctl_table(ctl_table_header *header);
void retire_sysctl_set(ctl_table_set *set);

proc_handler proc_dostring, proc_dointvec, proc_douintvec, proc_dointvec_minmax,
	proc_douintvec_minmax, proc_dointvec_jiffies, proc_dointvec_userhz_jiffies,
	proc_dointvec_ms_jiffies, proc_doulongvec_minmax, proc_doulongvec_ms_jiffies_minmax,
	proc_do_large_bitmap;
extern int sysctl_writes_strict;

void register_isa_ports(unsigned int membase, unsigned int portbase, unsigned int portshift);

ctl_table *test_sysctl_lookup(const char *path);
int test_sysctl_names(const char *path, char *buf, size_t size);
int test_sysctl_nreg(const char *path);
int test_dump_stacks(void);
ctl_table_root *test_ns_root(void);
ctl_table_set *test_ns_set(int i);

void host_kmalloc_fail(int skip, int n);
void host_rcu_grace_period(void);
}

constexpr unsigned short S_DIR = 0040000, S_LNK = 0120000;
constexpr int X_EINVAL = 22, X_EFAULT = 14, X_ENOMEM = 12;

#endif
