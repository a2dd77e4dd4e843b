// SPDX-License-Identifier: GPL-2.0
// The CPU low-power chain, built here so its system-core operations can be
// called; recording callbacks on it each log "<index><event>", and one of
// them may refuse one event with an error.
#include "../../../kernel/cpu_pm.cpp"

#include <norva/errno.h>
#include <norva/string.h>

namespace {

constexpr int NR_BLOCKS = 5;
struct notifier_block blocks[NR_BLOCKS];
int refuse_index = -1;
unsigned long refuse_event;
char log_buf[256];

int record(struct notifier_block *nb, unsigned long event, void *v)
{
	int index = (int)(nb - blocks);
	size_t len = strlen(log_buf);

	if (len + 4 < sizeof(log_buf)) {
		log_buf[len] = (char)('0' + index);
		log_buf[len + 1] = (char)('0' + event);
		log_buf[len + 2] = ' ';
		log_buf[len + 3] = '\0';
	}
	if (index == refuse_index && event == refuse_event)
		return notifier_from_errno(-EBUSY);
	return NOTIFY_OK;
}

} // namespace

extern "C" {

void kpm_register(int nr, int refuse_at, unsigned long refused_event)
{
	for (int i = 0; i < nr && i < NR_BLOCKS; i++) {
		blocks[i].notifier_call = record;
		cpu_pm_register_notifier(&blocks[i]);
	}
	refuse_index = refuse_at;
	refuse_event = refused_event;
	log_buf[0] = '\0';
}

void kpm_unregister(int nr)
{
	for (int i = 0; i < nr && i < NR_BLOCKS; i++)
		cpu_pm_unregister_notifier(&blocks[i]);
}

const char *kpm_log(void)
{
	return log_buf;
}

int kpm_syscore_suspend(void)
{
	return cpu_pm_syscore_ops.suspend();
}

void kpm_syscore_resume(void)
{
	cpu_pm_syscore_ops.resume();
}

} /* extern "C" */
