// What the classic-BPF tests call, as the kernel declares it.
#ifndef BPF_VIEW_H
#define BPF_VIEW_H

#include <cstdint>

struct sock_filter {
	uint16_t code;
	uint8_t jt, jf;
	uint32_t k;
};

struct sock_fprog {
	unsigned short len;
	struct sock_filter *filter;
};

struct sock_fprog_kern {
	uint16_t len;
	struct sock_filter *filter;
};

struct bpf_prog {
	uint32_t len;
	uint32_t type;
	struct sock_fprog_kern *orig_prog;
	struct sock_filter insns[];
};

typedef int (*bpf_aux_classic_check_t)(struct sock_filter *filter, unsigned int flen);

extern "C" {
int bpf_check_classic(const struct sock_filter *filter, unsigned int flen);
int bpf_prog_create_from_user(struct bpf_prog **pfp, struct sock_fprog *fprog, bpf_aux_classic_check_t trans,
			      bool save_orig);
void bpf_prog_destroy(struct bpf_prog *fp);
uint32_t bpf_prog_run(const struct bpf_prog *prog, const void *ctx);
void host_user_fault_range(const void *start, size_t len);
void host_user_fault_clear();
}

#endif
