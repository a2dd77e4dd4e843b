// The kernel log and consoles as the host tests see them (printk_kside.cpp
// holds the kernel side). Kernel headers clash with the host's types, so the
// functions are declared here with host types of the same sizes; the flag
// values are the kernel's (kconsts.h), and view_check.cpp compiles the
// kernel's functions here after the kernel's own headers.
#ifndef PRINTK_HOST_H
#define PRINTK_HOST_H

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#include <cstdint>
#include <string>

#include "kconsts.h"
#endif

struct kp_rec {
	uint64_t ts_nsec;
	uint32_t idx;
	uint16_t len, text_len, dict_len;
	uint8_t facility, flags, level;
	char text[1200];
	char dict[256];
};

#ifndef NORVA_VIEW_CHECK
enum { LOG_NEWLINE = K_LOG_NEWLINE, LOG_PREFIX = K_LOG_PREFIX, LOG_CONT = K_LOG_CONT };
#endif

extern "C" {
int printk(const char *fmt, ...);
int printk_deferred(const char *fmt, ...);
int printk_emit(int facility, int level, const char *dict, size_t dictlen, const char *fmt, ...);
extern int console_printk[4];
void log_buf_len_update(uint64_t size);

uint64_t kp_first_seq(void);
uint64_t kp_next_seq(void);
uint64_t kp_clear_seq(void);
uint32_t kp_first_idx(void);
uint32_t kp_next_idx(void);
uint32_t kp_buf_len(void);
long kp_idx_of(uint64_t seq);
int kp_record(uint64_t seq, kp_rec *out);
uint32_t kp_log_next(uint32_t idx);
uint16_t kp_header_len(uint32_t idx);
long kp_render(uint64_t seq, int syslog, char *buf, size_t size);
long kp_render_ext(uint64_t seq, char *buf, size_t size);
int kp_log_store(int facility, int level, int flags, uint64_t ts, const char *text, uint16_t len);
void kp_set_time(bool on);
void kp_set_ignore_loglevel(bool on);
void kp_set_msg_format(int f);
void kp_set_keep_bootcon(int on);
unsigned long kp_new_log_buf_len(void);
void kp_reset_new_log_buf_len(void);
int kp_option(const char *name, char *value);

typedef void (*kp_sink_t)(int id, const char *s, unsigned len);
void kp_set_sink(kp_sink_t sink);
void kp_console_make(int id, const char *name, int flags, int index, bool device,
		     int setup_result, int match_idx);
void kp_register(int id);
int kp_unregister(int id);
int kp_flags(int id);
int kp_index(int id);
void kp_list(char *buf, size_t size);
int kp_console_device_index(void);
void kp_reset(void);
int kp_cmdline(int i, char *name, int *index, const char **options);
int kp_preferred(void);
void kp_set_task(int i);
int kp_run_irq_work(void);
void kp_setup_log_buf(void);
void kp_set_percpu_ready(bool ready);

int kp_dump_register(int max_reason, int mode, size_t size, bool with_fn);
int kp_dump_unregister(void);
void kp_dump(int reason);
int kp_dump_calls_made(void);
const char *kp_dump_output(void);
bool kp_dump_outside_line(void);
void kp_clear(void);

int kp_setup_earlycon(char *buf);
int kp_parse_earlycon(char *p, unsigned char *iotype, uint64_t *addr, char **options);
int kp_early_info(char *name, int *index, int *flags, unsigned char *iotype, uint64_t *mapbase,
		  unsigned *baud, char *options);
int kp_unregister_early(void);
void kp_dt_set(uint64_t addr);
void kp_dt_prop_set(const char *name, uint32_t v);
int kp_of_setup_earlycon(const char *compatible, const char *options);
void kp_earlycon_table(char *buf, size_t size);
}

#ifndef NORVA_VIEW_CHECK
// What each test console printed, by console number.
std::string &console_out(int id);
void console_out_clear();
#endif

#endif
