// The kernel-side calls of the directory, attribute and descriptor-call
// tests (ops_kside.cpp), and the system calls they drive, with plain types.
// Both halves include it.
#ifndef VFS_OPS_HOST_H
#define VFS_OPS_HOST_H

// The signals sent to the test task (process and group OX_PID).
#define OX_PID 42
#define OX_MAX_SIGNALS 8
struct ox_signal {
	int signo;
	int code;
	long band;
	int fd;
};
struct ox_signal_log {
	int n;
	bool full; /* queued signals fail, as with a full queue */
	struct ox_signal sig[OX_MAX_SIGNALS];
};

extern "C" {
struct ox_signal_log *ox_signals(void);
// From vfs_kside.cpp.
void vfx_boot(void);
void vfx_files_reset(unsigned long nofile);
void vfx_flush_fput(void);

// A fresh namespace over a fresh opsfs (max_links: its link limit, 0 none),
// the task root with every capability.
void ox_reset(unsigned int max_links);
void ox_set_ids(unsigned int uid, unsigned int gid);
void ox_set_caps(unsigned long mask);
int ox_mount(const char *from, const char *name, int readonly);
long ox_ino(const char *name);
long ox_nlink(const char *name);
long ox_mode(const char *name);
long ox_uid(const char *name);
long ox_gid(const char *name);
long long ox_size(const char *name);
long long ox_mtime(const char *name);
long long ox_atime(const char *name);
int ox_set_iflags(const char *name, unsigned int flags);
int ox_set_size(const char *name, long long size);
int ox_set_ino(const char *name, unsigned long ino);
void ox_set_blocks(unsigned long long blocks);
int ox_fasync_calls(void);
void ox_kill_fasync(int sig, int band);
bool ox_fasync_listed(void);
int ox_getown(int fd);
void ox_flush_fput(void);
void ox_set_fsize_limit(unsigned long limit);
void ox_add_bytes(unsigned long blocks, unsigned int bytes, long long add, bool sub, unsigned long *out_blocks,
		  unsigned int *out_bytes);
}

#endif
