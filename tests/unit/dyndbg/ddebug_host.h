// The kernel's debug-site descriptor and entry points as host tests see
// them (dyndbg_kside.cpp checks the layout against the kernel's;
// view_check.cpp compiles the entry points after the kernel's headers).
#ifndef DDEBUG_HOST_H
#define DDEBUG_HOST_H

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#include <cstdint>
#include <string>

struct _ddebug {
	const char *modname;
	const char *function;
	const char *filename;
	const char *format;
	unsigned int lineno : 18;
	unsigned int flags : 8;
	struct {
		int enabled;
	} key;
} __attribute__((aligned(8)));

constexpr unsigned P = 0x01, M = 0x02, F = 0x04, L = 0x08, T = 0x10;
constexpr int DD_EINVAL = 22, DD_ENOENT = 2, DD_E2BIG = 7;
#endif

struct file;
extern "C" {
int ddebug_add_module(struct _ddebug *tab, unsigned int n, const char *name);
int ddebug_remove_module(const char *mod_name);
int ddebug_exec_queries(char *query, const char *modname);
int ddebug_dyndbg_module_param_cb(char *param, char *val, const char *modname);
long ddebug_proc_write(struct file *file, const char *ubuf, size_t len, int64_t *offp);
void __dynamic_pr_debug(struct _ddebug *descriptor, const char *fmt, ...);
int dynamic_debug_init(void);
extern int ddebug_init_success;
size_t test_listing(int64_t pos, char *buf, size_t size);
void test_print_in_irq(struct _ddebug *desc);
struct _ddebug *test_verbose_sites(unsigned int *n);
}

#ifndef NORVA_VIEW_CHECK
// The control file's listing read from record pos on.
inline std::string listing(int64_t pos = 0)
{
	static char buf[8192];
	return std::string(buf, test_listing(pos, buf, sizeof(buf)));
}

inline bool key_on(const _ddebug *d) { return d->key.enabled > 0; }
#endif

#endif
